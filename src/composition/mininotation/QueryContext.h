#pragma once

#include <cstdint>

namespace kalvo::mininotation
{

/** What a node is queried for, passed by value down the tree. */
struct QueryContext
{
    std::int64_t cycle = 0; // the repetition of the node's own cycle; speed changes hand children others
    std::int32_t seed = 0; // the top-level cycle index, the same for every node
};

} // namespace kalvo::mininotation
