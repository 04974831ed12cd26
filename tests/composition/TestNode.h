/*
 * Counts the advances and resets a node receives, adds up the beats, and passes advances and
 * prefetches on to optional callbacks that a test can swap at run time.
 */
#pragma once

#include "composition/nodes/CompositionNode.h"

#include <functional>

namespace kalvo::test
{

/** A concrete node for exercising the base: it records what the clock does to it. */
class TestNode : public CompositionNode
{
public:
    explicit TestNode (int typeCode = 0) : CompositionNode (typeCode) {}

    void advance (double beats) override
    {
        ++advanceCount;
        advancedBeats += beats;

        // Called last, so a callback finds this advance already in the totals.
        if (onAdvance)
            onAdvance (beats);
    }

    void reset() override { ++resetCount; }
    bool wantsClockSteps() const noexcept override { return wantsSteps; }

    void prefetchForClockStep (ClockPrefetch what) const noexcept override
    {
        // An empty std::function would throw here, and noexcept would end the process.
        if (onPrefetch)
            onPrefetch (what);
    }

    int advanceCount = 0;
    int resetCount = 0;
    double advancedBeats = 0.0;
    bool wantsSteps = true;
    std::function<void (double)> onAdvance;
    std::function<void (ClockPrefetch)> onPrefetch;
};

} // namespace kalvo::test
