/*
 * Plays constant-level clips through a PreviewPlayer over a live signal of 0.1, so that the level
 * of an output sample tells where it came from: 0.5 is the master, 0.2 the original, 0.3 their
 * difference and 0.1 the live mix. Each test hands over a preview, picks a mode and renders; the
 * player carries its position and fades from one render call to the next, so the order and length
 * of those calls matter.
 */
#include "audio/mastering/PreviewPlayer.h"

#include <gtest/gtest.h>

using namespace kalvo::mastering;

namespace
{
// The reference has no channels and no samples unless a length is given, which is how the tests
// get an empty clip.
std::shared_ptr<MasteringPreview> makePreview (int masterLength = 48000, int originalLength = 48000,
                                               int referenceLength = 0, double rate = 48000.0)
{
    auto p = std::make_shared<MasteringPreview>();
    p->sampleRate = rate;
    p->master.setSize (2, masterLength);
    p->original.setSize (2, originalLength);
    p->reference.setSize (referenceLength > 0 ? 2 : 0, referenceLength);
    for (int i = 0; i < masterLength; ++i)
        for (int c = 0; c < 2; ++c)
            p->master.setSample (c, i, 0.5f);
    for (int i = 0; i < originalLength; ++i)
        for (int c = 0; c < 2; ++c)
            p->original.setSample (c, i, 0.2f);
    return p;
}

/** Renders n samples of a live signal of 0.1 and returns the left channel. */
std::vector<float> render (PreviewPlayer& player, int n, double rate = 48000.0)
{
    std::vector<float> left ((size_t) n, 0.1f), right ((size_t) n, 0.1f);
    float* ch[] = { left.data(), right.data() };
    player.render (ch, 2, n, rate);
    return left;
}
} // namespace

TEST (PreviewPlayer, LiveMixPassesUntouched)
{
    PreviewPlayer player;
    player.setPreview (makePreview());
    for (auto v : render (player, 512))
        ASSERT_EQ (v, 0.1f);
}

TEST (PreviewPlayer, AModeFadesInOverTenMillisecondsAndLoops)
{
    PreviewPlayer player;
    player.setPreview (makePreview (1000, 1000));
    player.setPreviewMode (masterClip, false);
    const auto out = render (player, 3000);

    // The fade takes 480 samples at 48 kHz: sample 100 is still on its way, sample 700 is past it.
    // The clip is 1000 samples long, so new passes start at 1000 and 2000.
    EXPECT_GT (out[100], 0.1f);
    EXPECT_LT (out[100], 0.5f);
    EXPECT_NEAR (out[700], 0.5f, 1.0e-6f);
    EXPECT_EQ (out[1999], 0.0f); // the last sample of a pass is silent
    EXPECT_EQ (out[2000], 0.0f); // and so is the first
    EXPECT_NEAR (out[2500], 0.5f, 1.0e-6f);
}

TEST (PreviewPlayer, AnEmptyReferencePlaysTheLiveMix)
{
    PreviewPlayer player;
    player.setPreview (makePreview());
    player.setPreviewMode (referenceClip, true);
    for (auto v : render (player, 1024))
        ASSERT_EQ (v, 0.1f);
}

TEST (PreviewPlayer, TheDifferenceLoopsOverTheShorterClip)
{
    PreviewPlayer player;
    player.setPreview (makePreview (48000, 47000));
    player.setPreviewMode (differenceClip, true);
    const auto out = render (player, 48000);
    // 0.5 - 0.2, read 200 samples before the end of the shorter clip to stay clear of the silence
    // at the edge of the pass.
    EXPECT_NEAR (out[46999 - 200], 0.3f, 1.0e-5f);
    EXPECT_EQ (out[47000], 0.0f); // a new pass starts after 47000 samples
}

TEST (PreviewPlayer, AThreeSampleClipPlaysOnlyItsMiddleSample)
{
    auto p = makePreview (3, 3);
    PreviewPlayer player;
    player.setPreview (p);
    player.setPreviewMode (masterClip, false);
    render (player, 960); // past the 10 ms fade-in
    const auto out = render (player, 6);
    // 960 is a multiple of 3, so the phase is 0 and the six samples should be 0, 0.5, 0, 0, 0.5,
    // 0: the first and last sample of a pass are silent.
    const auto phase = 960 % 3;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (out[(size_t) i], (i + phase) % 3 == 1 ? 0.5f : 0.0f) << i;
}

TEST (PreviewPlayer, APreviewAtAnotherRateIsNotPlayed)
{
    PreviewPlayer player;
    // The clip's 44100 differs from the 48000 passed to render(), so the live mix must go through
    // unchanged.
    player.setPreview (makePreview (48000, 48000, 0, 44100.0));
    player.setPreviewMode (masterClip, true);
    for (auto v : render (player, 1024))
        ASSERT_EQ (v, 0.1f);
}

TEST (PreviewPlayer, SwitchingLoudnessMatchOffRampsTheGainInTenMilliseconds)
{
    auto p = makePreview();
    p->gains = { 1.0f, 0.5f, 1.0f };
    PreviewPlayer player;
    player.setPreview (p);
    player.setPreviewMode (masterClip, true);
    auto out = render (player, 4800);
    // With loudness match on, the master's gain is the second entry: 0.5 * 0.5 = 0.25.
    EXPECT_NEAR (out[4000], 0.25f, 1.0e-6f);

    player.setPreviewMode (masterClip, false);
    out = render (player, 960);
    // Sample 240 is halfway through the 480-sample ramp, so about 0.375; by sample 600 the gain is
    // back at 1.
    EXPECT_NEAR (out[240], 0.25f + 0.25f * 0.5f, 0.01f);
    EXPECT_NEAR (out[600], 0.5f, 1.0e-6f);
}

TEST (PreviewPlayer, SettingNoPreviewReturnsToTheLiveMix)
{
    PreviewPlayer player;
    player.setPreview (makePreview());
    player.setPreviewMode (masterClip, true);
    render (player, 1024);
    player.setPreview (nullptr);
    // Dropping the preview also resets the mode, and the next render has to be the live mix from
    // its very first sample, without a fade.
    EXPECT_EQ (player.getPreviewMode(), liveMix);
    for (auto v : render (player, 1024))
        ASSERT_EQ (v, 0.1f);
}
