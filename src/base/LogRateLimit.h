#pragma once

#include <atomic>

namespace kalvo
{

/** Lets a log line that may come at any rate (a packet refused, a message
    dropped under a flood) be written at most once an interval: shouldLog is
    true for the first occurrence and again for the first one after the
    interval has passed since the last line written, and then tells how many
    occurrences were held back in between, so the line can say so.

    Lock-free and allocation-free; any thread may call it. */
class LogRateLimit
{
public:
    static constexpr double defaultIntervalMs = 1000.0;

    explicit LogRateLimit (double intervalMs = defaultIntervalMs) noexcept : interval (intervalMs) {}

    /** nowMs: a monotonic time (juce::Time::getMillisecondCounterHiRes). */
    bool shouldLog (double nowMs, int& heldBack) noexcept
    {
        auto last = lastLoggedMs.load (std::memory_order_relaxed);

        if ((last < 0.0 || nowMs - last >= interval)
            && lastLoggedMs.compare_exchange_strong (last, nowMs, std::memory_order_relaxed))
        {
            heldBack = suppressed.exchange (0, std::memory_order_relaxed);
            return true;
        }

        suppressed.fetch_add (1, std::memory_order_relaxed);
        heldBack = 0;
        return false;
    }

private:
    const double interval;
    std::atomic<double> lastLoggedMs { -1.0 };
    std::atomic<int> suppressed { 0 };
};

} // namespace kalvo
