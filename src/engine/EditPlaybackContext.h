#pragma once

#include "engine/graph/PlaybackGraph.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace kalvo::engine
{

class TransportControl;

/** Plays one edit: holds the compiled graph that the audio thread renders and
    moves the transport position.

    The message thread builds a new graph and publishes it with one atomic
    store; the audio thread marks the graph it renders in a hazard slot, so a
    replaced graph is deleted on the message thread once the audio thread has
    moved on, never on the audio thread.
*/
class EditPlaybackContext : private juce::Timer
{
public:
    explicit EditPlaybackContext (TransportControl&);
    ~EditPlaybackContext() override;

    /** Message thread: compiles the edit and swaps the new graph in. */
    void rebuildGraph (double sampleRate, int blockSize);

    /** Message thread: deletes replaced graphs the audio thread no longer uses; true when none is left. */
    bool releaseRetiredGraphs();

    /** Audio (or render) thread: renders numSamples, adding into device channels; blockStartMs
        is the device time of the first sample (DeviceClock), negative for offline renders. */
    void renderBlock (float* const* outputs, int numOutputChannels, const float* const* inputs, int numInputChannels,
                      int numSamples, double blockStartMs) noexcept;

    /** Any thread: the position jumps there at the next block. */
    void postPosition (double seconds) noexcept;
    double getPosition() const noexcept { return position.load (std::memory_order_relaxed); }

    /** Offline rendering: always playing, no looping, normal speed, only some tracks (empty: all).
        Set before rebuildGraph. */
    void setOfflineRender (const juce::Array<const AudioTrack*>& tracksToRender);
    bool isOfflineRender() const noexcept { return offline; }

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    bool hasGraph() const noexcept { return latest.load() != nullptr; }
    int getLatencySamples() const noexcept;
    /** How long after its due time live MIDI plays (see PlaybackGraph); 0 without a graph. */
    int getLiveMidiLatencySamples() const noexcept;

    TransportControl& transport;

private:
    std::atomic<PlaybackGraph*> latest { nullptr };
    std::atomic<PlaybackGraph*> inUse { nullptr };
    std::vector<std::unique_ptr<PlaybackGraph>> graphs; // message thread; the last is `latest`

    std::atomic<double> position { 0.0 };
    std::atomic<double> pendingPosition;
    bool wasPlaying = false;
    bool offline = false;
    juce::Array<const AudioTrack*> offlineTracks;
    double sampleRate = 44100.0;
    int blockSize = 512;

    void renderChunk (PlaybackGraph&, float* const* outputs, int numOutputChannels, const float* const* inputs,
                      int numInputChannels, int numSamples, double blockStartMs) noexcept;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditPlaybackContext)
};

} // namespace kalvo::engine
