#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace kalvo
{

/** Finds the onsets of a decoded buffer (channel 0 only) from its energy
    envelope: RMS of 1024-sample frames every 512 samples, the rise between
    frames, a threshold of mean + (3 - 2.5 x sensitivity) standard deviations,
    peaks at least 50 ms apart, each snapped to a nearby zero crossing.
    Pure functions; message thread (they allocate).
*/
struct TransientDetector
{
    static constexpr int frameSize = 1024, hopSize = 512;
    static constexpr double thresholdBase = 3.0, sensitivityScale = 2.5;
    static constexpr double minimumGapSeconds = 0.05;
    static constexpr int refineWindow = 1024;
    static constexpr float nearZeroLevel = 1.0e-6f;

    /** Onset sample positions, ascending and without repeats, starting at 0; empty for
        fewer than 3 frames or a rate not above 0. */
    static std::vector<std::int64_t> detect (const juce::AudioBuffer<float>&, double sampleRate, float sensitivity);

    /** The zero crossing of channel 0 nearest to position within window samples (the lower on
        a tie), or position when there is none. */
    static std::int64_t refineOnset (const juce::AudioBuffer<float>&, std::int64_t position, int window);
};

} // namespace kalvo
