#pragma once

// What the benchmarks share: a settings folder of their own, this thread's CPU
// time (what a busy machine takes from a wall clock stays out of it), pinning to
// one core, and the min and median of repeated runs.

#include "engine/PropertyStorage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <pthread.h>
#include <sched.h>
#include <vector>

namespace kalvo::bench
{

/** Settings and caches in a fresh temporary folder, deleted at the end. */
struct TemporaryStorage : public engine::PropertyStorage
{
    explicit TemporaryStorage (const char* name = "KalvoBench")
        : engine::PropertyStorage (name), folder (juce::File::createTempFile ("kalvo_bench"))
    {
        folder.createDirectory();
    }

    ~TemporaryStorage() override { folder.deleteRecursively(); }
    juce::File getAppPrefsFolder() override { return folder; }
    juce::File folder;
};

/** Repeatable white noise, channel after channel, within -peak..peak. */
inline juce::AudioBuffer<float> whiteNoise (int numChannels, int numSamples, float peak)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    juce::Random random (1);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, peak * (random.nextFloat() * 2.0f - 1.0f));

    return b;
}

/** Folds every sample's bits into an FNV-1a hash, channel after channel: a change made for speed alone keeps it. */
inline void hashSamples (std::uint64_t& hash, const juce::AudioBuffer<float>& block, int numSamples)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < numSamples; ++i)
        {
            std::uint32_t bits;
            const float sample = block.getSample (channel, i);
            std::memcpy (&bits, &sample, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
}

constexpr std::uint64_t hashStart = 14695981039346656037ull;

/** The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them. */
inline juce::String loadAverage()
{
    const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/loadavg").loadFileAsString(), " ", "");
    return fields.size() >= 3 ? fields[0] + " " + fields[1] + " " + fields[2] : juce::String ("unknown");
}

/** CPU time of the calling thread, in seconds. */
inline double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Keeps the calling thread on the core it runs on now: no migrations, no cold caches mid-measure. */
inline void pinToCurrentCore() noexcept
{
    const auto core = sched_getcpu();

    if (core < 0)
        return;

    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (core, &set);
    pthread_setaffinity_np (pthread_self(), sizeof (set), &set);
}

struct Spread
{
    double min = 0.0, median = 0.0;
};

inline Spread spreadOf (std::vector<double> values)
{
    if (values.empty())
        return {};

    std::sort (values.begin(), values.end());
    return { values.front(), values[values.size() / 2] };
}

/** Runs measure (a figure per run) `runs` times; the smallest and the median. */
inline Spread minAndMedian (const std::function<double()>& measure, int runs = 3)
{
    std::vector<double> values;

    for (int i = 0; i < runs; ++i)
        values.push_back (measure());

    return spreadOf (std::move (values));
}

/** The value at a fraction (0..1) of the sorted values. */
inline double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[(size_t) (fraction * (double) (values.size() - 1))];
}

} // namespace kalvo::bench
