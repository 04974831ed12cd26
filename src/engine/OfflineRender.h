#pragma once

#include "engine/Renderer.h"

#include <functional>
#include <memory>

namespace kalvo::engine
{

class EditPlaybackContext;

/** One offline render of an edit, pulled a block at a time by its owner, so that a
    long render can share the message thread with the rest of the application
    (progress shown, a cancel button heard) between its blocks.

    While it lives, the edit's live playback is paused: the constructor frees the
    live playback context and waits for the audio thread to let go of it; the
    destructor puts the transport back where it was and reallocates the live
    context when there was one. Message thread, like every edit model change;
    the edit must outlive it. */
class OfflineRender
{
public:
    using Parameters = Renderer::Parameters;
    /** Receives each rendered block (numChannels x the block's length); false stops the render. */
    using BlockSink = std::function<bool (const juce::AudioBuffer<float>&, int numSamples)>;

    /** Checks the parameters and prepares the render graph; getError() says why it cannot run. */
    OfflineRender (Edit&, const Parameters&);
    ~OfflineRender();

    /** Empty while the render can go on or has finished; why it stopped otherwise. */
    const juce::String& getError() const noexcept { return error; }
    bool isFinished() const noexcept { return error.isEmpty() && done >= total; }
    bool canContinue() const noexcept { return error.isEmpty() && done < total; }

    /** Renders up to maxBlocks blocks into the sink; false once the render cannot go on
        (finished, failed, or stopped by the sink). */
    bool renderBlocks (int maxBlocks, const BlockSink& sink);

    /** Stops the render; later calls render nothing. */
    void stop (const juce::String& reason);

    juce::int64 getSamplesDone() const noexcept { return done; }
    juce::int64 getTotalSamples() const noexcept { return total; }
    /** 0..1. */
    double getProgress() const noexcept { return total > 0 ? (double) done / (double) total : 1.0; }

    /** The parameter check render() applies; empty when they can be rendered. */
    static juce::String checkParameters (const Parameters&);

private:
    Edit& edit;
    Parameters params;
    juce::String error;
    bool wasAllocated = false;
    double oldPosition = 0.0;
    bool pausedLivePlayback = false;
    std::unique_ptr<EditPlaybackContext> context;
    juce::AudioBuffer<float> block;
    juce::int64 done = 0, total = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineRender)
};

} // namespace kalvo::engine
