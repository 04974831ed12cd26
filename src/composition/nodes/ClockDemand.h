#pragma once

#include "composition/nodes/NodeParameter.h"

#include <atomic>
#include <cstdint>

namespace kalvo
{

/** Tells the clock when to ask every node again whether it wants steps
    (CompositionNode::wantsClockSteps): a node that answered no is left out of the
    clock's steps until the generation moves. It moves whenever something changes
    that may turn a node's answer to yes, and whenever a parameter anywhere is given
    an offset. Any thread.
*/
class ClockDemand
{
public:
    /** Something that decides a node's answer changed (a callback or setting it reads). */
    static void changed() noexcept { requests.fetch_add (1, std::memory_order_release); }

    static std::uint64_t getGeneration() noexcept
    {
        return ((std::uint64_t) NodeParameter::getOffsetGeneration() << 32) | requests.load (std::memory_order_acquire);
    }

private:
    static inline std::atomic<std::uint32_t> requests { 0 };
};

} // namespace kalvo
