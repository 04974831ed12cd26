#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace kalvo::mastering
{

/** What the chain plays instead of the live mix while the user compares. */
enum PreviewMode
{
    liveMix = 0,
    originalTake = 1,
    masterClip = 2,
    referenceClip = 3,
    differenceClip = 4 // master minus original, without gain
};

/** The rendered comparison clips, all at one rate, with their loudness-matching
    gains (linear, for original, master and reference). Read-only once handed to
    the chain; shared between the workflow and the audio side. */
struct MasteringPreview
{
    double sampleRate = 48000.0;
    juce::AudioBuffer<float> original, master, reference; // a clip with no channel or sample is empty
    std::array<float, 3> gains { 1.0f, 1.0f, 1.0f };
};

} // namespace kalvo::mastering
