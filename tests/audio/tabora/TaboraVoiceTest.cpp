#include "audio/tabora/TaboraVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kalvo
{
namespace
{

/** A whole note (attack, decay, a held sustain, release) rendered in calls of blockSize samples, both channels. */
std::vector<float> renderNote (const TaboraSettings& settings, int blockSize)
{
    constexpr double sampleRate = 48000.0;
    constexpr int heldSamples = 12000, releaseSamples = 4800;
    TaboraVoice voice;
    voice.bind (&settings, &WavetableBank::get());
    voice.prepare (sampleRate);
    voice.noteStarted (57, 0.8f, 1);

    std::vector<float> out (2 * (heldSamples + releaseSamples), 0.0f);
    const auto renderRange = [&] (int from, int to)
    {
        for (int i = from; i < to; i += blockSize)
        {
            const int n = std::min (blockSize, to - i);
            voice.render (out.data() + i, out.data() + heldSamples + releaseSamples + i, n, nullptr);
        }
    };

    renderRange (0, heldSamples);
    voice.noteStopped (true);
    renderRange (heldSamples, heldSamples + releaseSamples);
    return out;
}

/** A note with a short attack and decay, a filter that holds still in the sustain and the LFO at lfoDest;
    panned: detuned unison copies on both oscillators, the two sides filtered apart. */
TaboraSettings heldNoteSettings (int filterType, bool panned, int lfoDest)
{
    TaboraSettings settings;
    settings.filterType = filterType;
    settings.filterFreq = 1200.0f;
    settings.filterReso = 0.4f;
    settings.filterEnvAmount = 0.0f;
    settings.ampAttack = 0.02f;
    settings.ampDecay = 0.05f;
    settings.ampSustain = 0.6f;
    settings.ampRelease = 0.05f;
    settings.filtAttack = 0.01f;
    settings.filtDecay = 0.03f;
    settings.lfoDest = lfoDest;
    settings.lfoDepth = 0.2f;
    settings.osc2.level = 0.5f;

    if (panned)
    {
        settings.osc1 = { 0, 0.3f, 0.0f, 0.0f, 0.8f, 3, 0.3f, -0.4f };
        settings.osc2 = { 6, 0.6f, 12.0f, 5.0f, 0.5f, 2, 0.4f, 0.3f };
    }

    return settings;
}

// A held note takes a quicker path in long calls; one-sample calls take the sample-by-sample one. With a
// cutoff that does not move, both update the filter alike, so they must give the very same samples.
TEST (TaboraVoice, HeldNoteRendersAsSampleBySample)
{
    struct Case
    {
        int filterType;
        bool panned; // detuned unison copies, panned: the two sides filtered apart
        int lfoDest;
    };
    const Case cases[] = { { 1, false, 0 }, { 2, false, 0 }, { 3, false, 0 }, { 0, false, 0 },
                           { 1, true, 0 },  { 2, true, 1 },  { 3, true, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "filter " << c.filterType << (c.panned ? ", panned" : "") << ", LFO to "
                                         << c.lfoDest);
        const auto settings = heldNoteSettings (c.filterType, c.panned, c.lfoDest);
        const auto bySample = renderNote (settings, 1);
        const auto byBlock = renderNote (settings, 256);
        ASSERT_EQ (bySample.size(), byBlock.size());
        const auto firstDifference =
            std::mismatch (bySample.begin(), bySample.end(), byBlock.begin()).first - bySample.begin();
        EXPECT_EQ (firstDifference, (std::ptrdiff_t) bySample.size()); // none
        EXPECT_GT (*std::max_element (byBlock.begin(), byBlock.end()), 0.01f); // it did sound
    }
}

/** Two voices over the same calls, either call by call or as a pair: the first starts at 0 and is released at
    firstRelease, the second starts at secondStart; calls of blockSize samples, also split at those events. */
std::vector<float> renderTwoVoices (const TaboraSettings& settings, int blockSize, int secondStart, int firstRelease,
                                    bool paired)
{
    constexpr int total = 16000;
    TaboraVoice a, b;

    for (auto* v : { &a, &b })
    {
        v->bind (&settings, &WavetableBank::get());
        v->prepare (48000.0);
    }

    // Other voices' sum already in the buffer: the order of the additions shows.
    std::vector<float> out (2 * total);

    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.1f * std::sin (0.013f * (float) i);

    for (int from = 0; from < total;)
    {
        if (from == 0)
            a.noteStarted (57, 0.8f, 1);

        if (from == secondStart)
            b.noteStarted (64, 0.5f, 1);

        if (from == firstRelease)
            a.noteStopped (true);

        int to = std::min (total, from + blockSize);

        for (const int event : { secondStart, firstRelease })
            if (event > from && event < to)
                to = event;

        float* left = out.data() + from;
        float* right = out.data() + total + from;

        if (paired && a.isActive() && b.isActive())
        {
            bool first = true, second = true;
            TaboraVoice::renderPair (a, b, left, right, to - from, nullptr, first, second);
        }
        else
        {
            a.render (left, right, to - from, nullptr);
            b.render (left, right, to - from, nullptr);
        }

        from = to;
    }

    return out;
}

// Two voices rendered as a pair (their held notes' filters side by side) add the very samples their two
// render calls add, whichever of them is held, starting, gliding or ending.
TEST (TaboraVoice, PairRendersAsTwoCalls)
{
    struct Case
    {
        int filterType;
        bool panned;
        float lfoDepth; // to the cutoff: the filter never holds
        int blockSize, secondStart, firstRelease;
    };
    const Case cases[] = {
        { 1, false, 0.0f, 256, 0, 9000 },   { 2, false, 0.0f, 100, 3001, 6000 }, { 3, true, 0.0f, 256, 4000, 12000 },
        { 1, true, 0.0f, 37, 0, 2500 },     { 0, false, 0.0f, 256, 500, 9000 },  { 1, false, 0.3f, 256, 0, 9000 },
        { 2, true, 0.0f, 512, 7777, 8000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "filter " << c.filterType << (c.panned ? ", panned" : "") << ", block "
                                         << c.blockSize << ", second at " << c.secondStart);
        auto settings = heldNoteSettings (c.filterType, c.panned, 3);
        settings.lfoDepth = c.lfoDepth;
        settings.osc2.unison = c.panned ? 4 : 1;

        const auto separate = renderTwoVoices (settings, c.blockSize, c.secondStart, c.firstRelease, false);
        const auto paired = renderTwoVoices (settings, c.blockSize, c.secondStart, c.firstRelease, true);
        const auto firstDifference =
            std::mismatch (separate.begin(), separate.end(), paired.begin()).first - separate.begin();
        EXPECT_EQ (firstDifference, (std::ptrdiff_t) separate.size()); // none
        EXPECT_GT (*std::max_element (paired.begin(), paired.end()), 0.01f); // it did sound
    }
}

} // namespace
} // namespace kalvo
