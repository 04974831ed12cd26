#pragma once

#include "composition/mininotation/PatternNode.h"

namespace kalvo
{

/** One state of a live-code node: the text as typed and what it compiled to. */
struct LiveCodeState
{
    juce::String text;
    mininotation::PatternNode::Ptr pattern; // the tree that plays; empty plays nothing
    bool valid = true; // the text compiled without error
    juce::String error;
    int errorPosition = -1;
    int eventsPerCycle = 0;
};

} // namespace kalvo
