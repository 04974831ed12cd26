#include "engine/DeviceClock.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace kalvo::engine
{

DeviceClock::DeviceClock() noexcept
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    write ({ now, now, 0.0, false });
}

DeviceClock::Anchor DeviceClock::read() const noexcept
{
    for (;;)
    {
        const auto before = sequence.load (std::memory_order_acquire);

        if ((before & 1) != 0)
            continue;

        Anchor a { deviceMs.load (std::memory_order_relaxed), wallMs.load (std::memory_order_relaxed),
                   blockMs.load (std::memory_order_relaxed), running.load (std::memory_order_relaxed) };
        std::atomic_thread_fence (std::memory_order_acquire);

        if (sequence.load (std::memory_order_relaxed) == before)
            return a;
    }
}

void DeviceClock::write (const Anchor& a) noexcept
{
    sequence.fetch_add (1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    deviceMs.store (a.deviceMs, std::memory_order_relaxed);
    wallMs.store (a.wallMs, std::memory_order_relaxed);
    blockMs.store (a.blockMs, std::memory_order_relaxed);
    running.store (a.running, std::memory_order_relaxed);
    sequence.fetch_add (1, std::memory_order_release);
}

double DeviceClock::nowMs() const noexcept { return nowMs (juce::Time::getMillisecondCounterHiRes()); }

double DeviceClock::nowMs (double wall) const noexcept
{
    const auto a = read();
    const auto elapsed = wall - a.wallMs;

    if (! a.running)
        return a.deviceMs + std::max (elapsed, 0.0);

    if (elapsed <= a.blockMs + stallMs)
        return a.deviceMs + std::clamp (elapsed, 0.0, a.blockMs);

    // The device stalled: the time runs with the wall clock again, from where it held.
    return a.deviceMs + elapsed - stallMs;
}

double DeviceClock::beginBlock (double wall, int numSamples, double sampleRate) noexcept
{
    const auto previous = read();
    const auto thisBlockMs = numSamples * 1000.0 / sampleRate;
    // Stalled by the same measure nowMs uses, so the time line never steps back.
    const bool restarted =
        ! previous.running || sampleRate != lastSampleRate || wall - previous.wallMs > previous.blockMs + stallMs;
    auto anchorWall = wall;

    if (restarted)
    {
        startDeviceMs = nowMs (wall);
        samplesSinceStart = 0;
        lastSampleRate = sampleRate;
    }
    else
    {
        // A callback that runs late does not hold the time line back: the block is taken to
        // start when the one before ended, up to one block before the callback.
        anchorWall = std::clamp (previous.wallMs + previous.blockMs, wall - thisBlockMs, wall);
    }

    // Counted in samples, so a block starts exactly where the one before ended.
    const auto start = startDeviceMs + (double) samplesSinceStart * 1000.0 / sampleRate;
    samplesSinceStart += numSamples;
    write ({ start, anchorWall, thisBlockMs, true });
    return start;
}

void DeviceClock::deviceStopped (double wall) noexcept { write ({ nowMs (wall), wall, 0.0, false }); }

} // namespace kalvo::engine
