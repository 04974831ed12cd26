#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace kalvo::engine
{

/** How long the engine's device callbacks took: a count for each 10 us step (the
    last step holds everything longer), the number of callbacks and the longest.
    The audio thread adds a callback with two relaxed increments; any thread reads
    or restarts the counts (a callback running meanwhile may land before or after). */
class CallbackDurations
{
public:
    static constexpr int stepMicroseconds = 10;
    static constexpr int numSteps = 10000; // up to 100 ms

    /** Audio thread. */
    void add (double microseconds) noexcept
    {
        const auto step = juce::jlimit (0, numSteps - 1, (int) (microseconds / stepMicroseconds));
        counts[(size_t) step].fetch_add (1, std::memory_order_relaxed);
        total.fetch_add (1, std::memory_order_relaxed);

        if (step > longestStep.load (std::memory_order_relaxed))
            longestStep.store (step, std::memory_order_relaxed);
    }

    void reset() noexcept
    {
        for (auto& c : counts)
            c.store (0, std::memory_order_relaxed);

        total.store (0, std::memory_order_relaxed);
        longestStep.store (0, std::memory_order_relaxed);
    }

    juce::int64 getNumCallbacks() const noexcept { return total.load (std::memory_order_relaxed); }

    /** The duration that this fraction (0..1) of the callbacks took at most, to the step above; 0 with none. */
    double getPercentileMicroseconds (double fraction) const noexcept
    {
        const auto n = getNumCallbacks();

        if (n <= 0)
            return 0.0;

        const auto wanted = (juce::int64) std::ceil (juce::jlimit (0.0, 1.0, fraction) * (double) n);
        juce::int64 seen = 0;

        for (int step = 0; step < numSteps; ++step)
        {
            seen += counts[(size_t) step].load (std::memory_order_relaxed);

            if (seen >= wanted)
                return (step + 1) * (double) stepMicroseconds;
        }

        return numSteps * (double) stepMicroseconds;
    }

    double getLongestMicroseconds() const noexcept
    {
        return getNumCallbacks() > 0 ? (longestStep.load (std::memory_order_relaxed) + 1) * (double) stepMicroseconds
                                     : 0.0;
    }

private:
    std::array<std::atomic<juce::uint32>, numSteps> counts {};
    std::atomic<juce::int64> total { 0 };
    std::atomic<int> longestStep { 0 };
};

} // namespace kalvo::engine
