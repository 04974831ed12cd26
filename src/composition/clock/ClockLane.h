#pragma once

#include "composition/clock/ClockStepList.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace kalvo
{

class CompositionNode;

/** One lane of the polyrhythm clock: it runs at ratioNum / ratioDen times the tempo. */
struct ClockLane
{
    using NodeList = std::vector<CompositionNode*>;

    juce::String name;
    int ratioNum = 1, ratioDen = 1;
    double startPhase = 0.0; // phase at position 0
    double phase = 0.0; // 0 <= phase < 1 within the lane's cycle
    NodeList nodes; // not owned, in the order they were put here

    /** A copy of nodes, made anew after every change: what a step walks. */
    std::shared_ptr<ClockStepList> snapshot = std::make_shared<ClockStepList> (NodeList());

    double getRatio() const noexcept { return (double) ratioNum / (double) ratioDen; }
};

} // namespace kalvo
