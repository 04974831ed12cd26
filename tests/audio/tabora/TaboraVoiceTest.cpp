#include "audio/tabora/TaboraVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        TaboraSettings settings;
        settings.filterType = c.filterType;
        settings.filterFreq = 1200.0f;
        settings.filterReso = 0.4f;
        settings.filterEnvAmount = 0.0f;
        settings.ampAttack = 0.02f;
        settings.ampDecay = 0.05f;
        settings.ampSustain = 0.6f;
        settings.ampRelease = 0.05f;
        settings.filtAttack = 0.01f;
        settings.filtDecay = 0.03f;
        settings.lfoDest = c.lfoDest;
        settings.lfoDepth = 0.2f;
        settings.osc2.level = 0.5f;

        if (c.panned)
        {
            settings.osc1 = { 0, 0.3f, 0.0f, 0.0f, 0.8f, 3, 0.3f, -0.4f };
            settings.osc2 = { 6, 0.6f, 12.0f, 5.0f, 0.5f, 2, 0.4f, 0.3f };
        }

        const auto bySample = renderNote (settings, 1);
        const auto byBlock = renderNote (settings, 256);
        ASSERT_EQ (bySample.size(), byBlock.size());
        const auto firstDifference =
            std::mismatch (bySample.begin(), bySample.end(), byBlock.begin()).first - bySample.begin();
        EXPECT_EQ (firstDifference, (std::ptrdiff_t) bySample.size()); // none
        EXPECT_GT (*std::max_element (byBlock.begin(), byBlock.end()), 0.01f); // it did sound
    }
}

} // namespace
} // namespace kalvo
