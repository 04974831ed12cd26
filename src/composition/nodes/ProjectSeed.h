#pragma once

#include <cstdint>

namespace kalvo
{

/** The project's random seed as those who change it see it: setting it reseeds
    every node and whatever else draws from the seed (the modulation, the
    arrangement's generator). The project implements it.

    Threads: the message thread, or the clock thread under the graph lock.
*/
class ProjectSeed
{
public:
    virtual ~ProjectSeed() = default;

    virtual void setRandomSeed (std::uint64_t seed) = 0;
};

} // namespace kalvo
