#pragma once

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

    /** An immutable copy of nodes, rebuilt after every change: what a step walks. */
    std::shared_ptr<const NodeList> snapshot = std::make_shared<const NodeList>();

    double getRatio() const noexcept { return (double) ratioNum / (double) ratioDen; }
};

} // namespace kalvo
