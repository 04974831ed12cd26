#pragma once

#include "audio/mastering/MasteringState.h"

#include <juce_core/juce_core.h>

#include <limits>

namespace kalvo::mastering
{

/** One mastering proposal: "Open", "Balanced" or "Dense", with its complete chain setting. */
struct MasteringCandidate
{
    juce::String name;
    juce::String description;
    MasteringState state;
    /** The integrated loudness a delivery of it should measure (the ceiling trim included);
        not a number without a usable measurement. */
    float expectedLufs = std::numeric_limits<float>::quiet_NaN();
};

} // namespace kalvo::mastering
