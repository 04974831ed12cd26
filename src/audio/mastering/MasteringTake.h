#pragma once

#include <juce_core/juce_core.h>

namespace kalvo::mastering
{

/** One take or reference file. Usable when rate, channels and frames are all
    above 0; an all-empty take stands for none. */
struct MasteringTake
{
    juce::String id; // 32 lowercase hexadecimal digits
    juce::String name; // shown to the user
    juce::String file; // full path
    double sampleRate = 0.0;
    int channels = 0; // 1 or 2
    juce::int64 frames = 0;

    bool isUsable() const noexcept { return sampleRate > 0.0 && channels > 0 && frames > 0; }
    bool operator== (const MasteringTake&) const = default;
};

} // namespace kalvo::mastering
