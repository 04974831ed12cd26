#pragma once

#include "audio/mastering/MasteringState.h"

#include <juce_core/juce_core.h>

namespace kalvo::mastering
{

/** One mastering proposal: "Open", "Balanced" or "Dense", with its complete chain setting. */
struct MasteringCandidate
{
    juce::String name;
    juce::String description;
    MasteringState state;
};

} // namespace kalvo::mastering
