#pragma once

#include "engine/EditPlaybackContext.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace kalvo::engine
{

class Edit;
class AudioTrack;

/** Play, stop, position, looping and speed of one edit, and the life of its
    playback context. Message thread (asserted), except the noexcept members,
    which any thread may call. */
class TransportControl : private juce::AsyncUpdater
{
public:
    explicit TransportControl (Edit&);
    ~TransportControl() override;

    Edit& edit;

    void play (bool justSendMMCIfEnabled = false);
    void stop (bool discardRecordings = false, bool clearDevices = false, bool canSendMMCStop = true);
    bool isPlaying() const noexcept { return playing.load (std::memory_order_relaxed); }

    /** Edit time in seconds. */
    void setPosition (double seconds);
    double getPosition() const noexcept;

    void setLoopRange (juce::Range<double> seconds);
    juce::Range<double> getLoopRange() const noexcept { return { loopStart.load(), loopEnd.load() }; }
    void setLooping (bool);
    bool isLooping() const noexcept { return looping.load (std::memory_order_relaxed); }

    /** 1 is normal speed; values that are not finite or not positive mean 1. Any
        thread: the project's clock follows its tempo with it on every tick. */
    void setPlaybackSpeedRatio (double) noexcept;
    double getPlaybackSpeedRatio() const noexcept { return speedRatio.load (std::memory_order_relaxed); }

    /** Creates the playback context (attached to the audio device for edits that
        are not rendering) or rebuilds its graph when asked or when the edit changed.
        While a ReallocationInhibitor lives, a rebuild waits until it goes. */
    void ensureContextAllocated (bool alwaysReallocate = false);

    /** Stops using the device and releases the graph (its plug-ins are deinitialised). */
    void freePlaybackContext();

    EditPlaybackContext* getCurrentPlaybackContext() const noexcept { return context.get(); }
    bool isPlayContextActive() const noexcept { return context != nullptr; }

    /** The edit changed: rebuild soon (coalesced, on the message thread). */
    void markGraphDirty();

    /** Holds off graph rebuilds while it lives; a rebuild asked for meanwhile runs when the last one goes. */
    struct ReallocationInhibitor
    {
        explicit ReallocationInhibitor (TransportControl&);
        ~ReallocationInhibitor();
        TransportControl& transport;
        JUCE_DECLARE_NON_COPYABLE (ReallocationInhibitor)
    };

    /** Device rate and block size changed (called by the device manager). */
    void deviceFormatChanged (double sampleRate, int blockSize);

private:
    std::unique_ptr<EditPlaybackContext> context;
    std::atomic<bool> playing { false }, looping { false };
    std::atomic<double> loopStart { 0.0 }, loopEnd { 0.0 }, speedRatio { 1.0 };
    double stoppedPosition = 0.0;
    int inhibitors = 0;
    bool rebuildPending = false;

    void handleAsyncUpdate() override;
    void rebuild();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportControl)
};

} // namespace kalvo::engine
