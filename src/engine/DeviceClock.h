#pragma once

#include <atomic>
#include <cstdint>

namespace kalvo::engine
{

/** The audio device's sample clock as a time line in milliseconds that any
    thread can read.

    While the device runs, a block starts at exactly the time of the samples
    before it (counted since the device started), so a time on this line names
    one sample; between callbacks the time moves on with the wall clock, from
    when the block was due to start (a late callback does not hold it back), but
    never past the start of the next block (nor does a stalled device let it run
    ahead of its samples). The time runs on with the wall
    clock while no device runs, and a device that starts (or stalls for longer
    than stallMs) picks it up where it stands, so it never goes backwards.

    Threads: beginBlock on the audio thread, deviceStopped on whichever thread
    stops the device (after the last callback); nowMs and blockStartOf on any
    thread, lock-free (a sequence lock that readers retry).
*/
class DeviceClock
{
public:
    /** A callback this much later than its block's end re-anchors the time line. */
    static constexpr double stallMs = 50.0;

    DeviceClock() noexcept;

    /** Audio thread: a callback of numSamples at sampleRate starts at wallMs
        (Time::getMillisecondCounterHiRes); the time of its first sample. */
    double beginBlock (double wallMs, int numSamples, double sampleRate) noexcept;

    /** The device stopped: from here the time runs with the wall clock. */
    void deviceStopped (double wallMs) noexcept;

    /** Any thread: the time now, in milliseconds on this line. */
    double nowMs() const noexcept;
    double nowMs (double wallMs) const noexcept;

private:
    struct Anchor
    {
        double deviceMs = 0.0; // the time of the last block's first sample (or of wallMs when stopped)
        double wallMs = 0.0; // when that block started, on the wall clock
        double blockMs = 0.0;
        bool running = false;
    };

    Anchor read() const noexcept;
    void write (const Anchor&) noexcept;

    // Published through a sequence number: odd while the writer is in the middle.
    std::atomic<std::uint64_t> sequence { 0 };
    std::atomic<double> deviceMs { 0.0 }, wallMs { 0.0 }, blockMs { 0.0 };
    std::atomic<bool> running { false };

    // Writer only: the samples counted since the anchor at which the device (re)started.
    double startDeviceMs = 0.0;
    std::int64_t samplesSinceStart = 0;
    double lastSampleRate = 0.0;

    DeviceClock (const DeviceClock&) = delete;
    DeviceClock& operator= (const DeviceClock&) = delete;
};

} // namespace kalvo::engine
