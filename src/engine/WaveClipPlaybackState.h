#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace kalvo::engine
{

/** The settings of a wave clip that its player reads at every block, shared by
    the clip and every playback graph that plays it, so that speed, loop, gain
    and mute changes are heard without a new graph. Written on the message
    thread, read on the audio thread; each field on its own. */
struct WaveClipPlaybackState : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<WaveClipPlaybackState>;

    /** Timeline seconds. */
    std::atomic<double> start { 0.0 }, length { 0.0 };
    /** Source seconds from the file's start. */
    std::atomic<double> offset { 0.0 };
    /** Timeline seconds from the clip's start, at the clip's speed; a length of 0 means no loop. */
    std::atomic<double> loopStart { 0.0 }, loopLength { 0.0 };
    std::atomic<int> numLoops { 0 };
    std::atomic<double> speedRatio { 1.0 };
    std::atomic<float> gain { 1.0f };
    std::atomic<bool> reversed { false }, muted { false };
};

} // namespace kalvo::engine
