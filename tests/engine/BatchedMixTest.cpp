#include "engine/graph/BatchedMix.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;

namespace
{
constexpr int numSamples = 37; // not a multiple of a vector's width

juce::AudioBuffer<float> noise (int seed)
{
    juce::AudioBuffer<float> b (2, numSamples);
    juce::Random random (seed);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    return b;
}

PendingGain steady (float left, float right)
{
    PendingGain g;
    g.ramp.start[0] = g.ramp.end[0] = left;
    g.ramp.start[1] = g.ramp.end[1] = right;
    g.pending = true;
    return g;
}

/** One source of a mix: its own gain (none, waiting, or applied in place before the sum) and a second gain. */
struct Source
{
    juce::AudioBuffer<float> buffer;
    PendingGain gain;
    bool withGain = false, appliedBeforeSum = false, cleared = false;
    float second = 1.0f;
};

std::vector<Source> sourcesFor (int count)
{
    std::vector<Source> sources;

    for (int i = 0; i < count; ++i)
    {
        Source s;
        s.buffer = noise (100 + i);
        s.withGain = i % 3 != 0;
        s.gain = steady (0.25f + 0.1f * (float) i, i % 4 == 1 ? 0.0f : 0.7f);
        s.appliedBeforeSum = i % 5 == 2;
        s.second = i % 2 == 0 ? 1.0f : (i % 7 == 3 ? 0.0f : 0.5f / (float) i);

        if (i % 6 == 4)
        {
            s.buffer.clear();
            s.cleared = true;
        }

        sources.push_back (std::move (s));
    }

    return sources;
}
} // namespace

// Summing sources in batches gives the samples of adding each in turn (its gain
// applied first, then the second gain), whatever the number of sources, their
// gains (1, 0 or a level, on either side), cleared sources, and gains applied in
// place while their source waited.
TEST (BatchedMix, GivesTheSamplesOfAddingEachSourceInTurn)
{
    for (int count = 0; count <= 2 * BatchedMix::capacity + 3; ++count)
    {
        SCOPED_TRACE (testing::Message() << count << " sources");
        auto sources = sourcesFor (count);

        auto expected = noise (1);
        for (auto& s : sources)
        {
            auto scaled = s.buffer;
            if (s.withGain)
                s.gain.ramp.applyTo (scaled, 0, numSamples);

            for (int c = 0; c < 2; ++c)
                if (! s.cleared)
                    expected.addFrom (c, 0, scaled, c, 0, numSamples, s.second);
        }

        auto actual = noise (1);
        BatchedMix mix;
        mix.begin (actual, numSamples);

        for (auto& s : sources)
            mix.add (s.buffer, s.withGain ? &s.gain : nullptr, s.second);

        // A reader that needs the final samples applies a waiting gain in place.
        for (auto& s : sources)
            if (s.withGain && s.appliedBeforeSum)
            {
                s.gain.ramp.applyTo (s.buffer, 0, numSamples);
                s.gain.pending = false;
            }

        mix.flush();

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_EQ (expected.getSample (c, i), actual.getSample (c, i)) << "channel " << c << ", sample " << i;
    }
}

// A new block drops what waited from the last, and sums into the first samples only.
TEST (BatchedMix, BeginDropsWhatWaitedAndSumsOnlyTheBlocksSamples)
{
    auto dest = noise (1);
    const auto original = dest;
    const auto source = noise (2);
    BatchedMix mix;

    mix.begin (dest, numSamples);
    mix.add (source, nullptr);
    mix.begin (dest, 10);
    mix.flush();
    mix.add (source, nullptr, 0.5f);
    mix.flush();

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            ASSERT_EQ (i < 10 ? original.getSample (c, i) + source.getSample (c, i) * 0.5f : original.getSample (c, i),
                       dest.getSample (c, i))
                << "channel " << c << ", sample " << i;
}
