#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

class Waveform;

/** Where the part of a Waveform's file that plays lies: the later of the sample and loop
    starts to the earlier of their ends, mapped linearly onto numSamples (the file spans
    the node's length). An empty range for a length of 0 or below. */
juce::Range<juce::int64> waveformRegionSamples (const Waveform& node, juce::int64 numSamples);

/** Writes that part as a 16-bit WAV at the node's sample rate (".wav" added when missing).
    False, writing nothing, for an unreadable or empty file, no length, an empty region or
    a target that cannot be opened. */
bool writeRegionAsWav (const Waveform& node, juce::File target);

} // namespace kalvo
