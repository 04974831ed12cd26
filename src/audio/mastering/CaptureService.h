#pragma once

#include "audio/mastering/MasteringTake.h"

#include <memory>

namespace kalvo::mastering
{

/** Records the live mix into a take file while the user plays. The audio thread
    hands each block over through a lock-free FIFO; a writer thread ("Mastering
    capture writer") drains it into a temporary file beside the take file, which
    replaces the take file only when the take is complete. Every failure
    discards the incomplete take and leaves an existing take file as it was.

    States: 0 idle, 1 running, 2 stopping, 3 finished, 4 failed. Threads:
    pushAudio on the audio thread (never blocks or allocates); start,
    getCompletedTake and getError on the message thread; requestStop and
    getState on any thread.
*/
class CaptureService
{
public:
    enum State
    {
        idle = 0,
        running = 1,
        stopping = 2,
        finished = 3,
        failed = 4
    };

    /** Longest take, and the room the FIFO gives the writer against slow disks. */
    static constexpr double maxTakeSeconds = 4.0 * 3600.0;
    static constexpr double fifoSeconds = 10.0;

    CaptureService();
    /** Stops the capture and waits for the writer thread, however long it takes. */
    ~CaptureService();

    /** Begins a take written as 32-bit float WAV at the given rate with `channels`
        (1 or 2, the channel count the chain pushes). Message thread, in state 0, 3
        or 4 only; waits for a writer thread that is still finishing. Returns an
        error text (the state then stays as it was), empty on success. maxFrames 0
        means maxTakeSeconds. */
    juce::String start (const juce::String& takeId, const juce::String& takeName, const juce::File& takeFile,
                        double sampleRate, int channels, juce::int64 maxFrames = 0);

    /** Audio thread: appends one block. A block with another channel count or rate
        (beyond 0.01 Hz; 0 or below counts as unknown) or one the FIFO cannot take
        ends the take; the writer turns that into the error text. */
    void pushAudio (const float* const* channelData, int numChannels, int numFrames, double sampleRate) noexcept;

    /** Running becomes stopping; nothing otherwise. */
    void requestStop() noexcept;

    int getState() const noexcept;

    /** The finished take in state 3, else an empty take. */
    MasteringTake getCompletedTake() const;

    /** The failure text in state 4, else empty. */
    juce::String getError() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureService)
};

} // namespace kalvo::mastering
