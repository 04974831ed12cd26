/*
 * Checks the short clips used to compare a take, its master and a reference. The tests go from the
 * parts to the whole: reading a clip at a chosen time and rate, finding the gain that matches its
 * loudness, then renderComparison, which puts these together with a codec. Clip lengths and
 * positions are worked out from the signals that the fixture writes.
 */
#include "MasteringFileHelpers.h"
#include "mastering/ComparisonPreview.h"
#include "mastering/LameMasteringCodec.h"

#include <gtest/gtest.h>

using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
// Each test gets its own scratch folder. makeTake uses EXPECT, not ASSERT, because it has to
// return a take; after a failure the test goes on with whatever take it got.
struct PreviewFixture : ::testing::Test
{
    ScratchFolder scratch;

    MasteringTake makeTake (const juce::String& name, double rate, double seconds, const SampleFunction& f,
                            int channels = 2)
    {
        EXPECT_TRUE (writeAudioFile (scratch / name, rate, channels, (juce::int64) (seconds * rate), f));
        MasteringTake take;
        EXPECT_EQ (inspectAudioFile (scratch / name, take), "");
        return take;
    }
};
} // namespace

TEST_F (PreviewFixture, ClipsAreCutAtTheirStartAndEndWithTheFile)
{
    // A ramp tells where a clip starts.
    const auto ramp = makeTake (
        "Ramp.wav", 44100.0, 10.0, [] (int, juce::int64 i) { return (float) i / 441000.0f; }, 1);
    juce::AudioBuffer<float> clip;

    EXPECT_EQ (readPreviewClip (ramp, 15.0, 12.0, 44100.0, clip),
               "Preview start is beyond the end of Ramp. Choose an earlier time.");
    // A start exactly at the end, 10.0 s of a 10 s file, is refused too, as no sample is left to
    // play.
    EXPECT_EQ (readPreviewClip (ramp, 10.0, 12.0, 44100.0, clip),
               "Preview start is beyond the end of Ramp. Choose an earlier time.");
    EXPECT_EQ (
        readPreviewClip ({ "", "Gone", (scratch / "gone.wav").getFullPathName(), 1, 1, 1 }, 0.0, 12.0, 44100.0, clip),
        "Could not open preview audio.");

    ASSERT_EQ (readPreviewClip (ramp, 8.0, 12.0, 44100.0, clip), "");
    EXPECT_EQ (clip.getNumChannels(), 2);
    // Twelve seconds are asked for but only two remain after 8.0, so the clip is 88200 samples
    // long and is not padded.
    EXPECT_EQ (clip.getNumSamples(), 2 * 44100);
    // The ramp rises by 0.1 per second, so a clip starting at 8 s must begin with 0.8.
    EXPECT_FLOAT_EQ (clip.getSample (0, 0), 8.0f * 44100.0f / 441000.0f);
    EXPECT_FLOAT_EQ (clip.getSample (1, 0), clip.getSample (0, 0)); // mono is doubled

    // Resampled to the chain's rate, the clip still begins at the chosen time: a click
    // half a second after the start lies half a second into the clip.
    const auto click =
        makeTake ("Click.wav", 44100.0, 10.0, [] (int, juce::int64 i) { return i == 198450 ? 1.0f : 0.0f; });
    ASSERT_EQ (readPreviewClip (click, 4.0, 2.0, 48000.0, clip), "");
    EXPECT_EQ (clip.getNumSamples(), 96000);
    int loudest = 0;
    for (int i = 0; i < clip.getNumSamples(); ++i)
        if (std::abs (clip.getSample (0, i)) > std::abs (clip.getSample (0, loudest)))
            loudest = i;
    // The click is at 198450 / 44100 = 4.5 s, half a second into the clip, or sample 24000 at 48
    // kHz. One sample of slack is left for the resampling.
    EXPECT_NEAR (loudest, 24000, 1);
}

TEST_F (PreviewFixture, MatchingOnlyTurnsLouderClipsDownToTheQuietest)
{
    struct Case
    {
        float target, level, gainDb;
    };
    // The gain is target minus level, held between -36 and 0 dB: -20 - (-14) gives -6, while -20 -
    // 30 would be -50 and stops at -36. Quieter clips stay as they are, and so does a clip when
    // either figure is near the -100 floor or not a number.
    const Case cases[] = {
        { -20.0f, -10.0f, -10.0f }, { -20.0f, -14.0f, -6.0f },
        { -20.0f, -20.0f, 0.0f },   { -20.0f, 30.0f, -36.0f },
        { -20.0f, -25.0f, 0.0f },   { -20.0f, -100.0f, 0.0f },
        { -95.0f, -10.0f, 0.0f },   { -20.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (matchGain (c.target, c.level), std::pow (10.0f, c.gainDb / 20.0f), 1.0e-6f) << c.level;

    EXPECT_EQ (measureClipLoudness (48000.0, juce::AudioBuffer<float>()), -100.0f);
}

TEST_F (PreviewFixture, ACodecComparisonOfAHighRateTakeEncodesAt44100AndMatchesItsClips)
{
    ComparisonRequest request;
    request.take = makeTake ("Song.wav", 96000.0, 6.0, programMaterial (96000.0, 0.5f));
    request.reference = makeTake ("Ref.wav", 48000.0, 20.0, programMaterial (48000.0, 0.9f));
    request.state = initDefaultState();
    request.state.quality = MasteringState::finalize;
    request.previewRate = 48000.0;
    request.folder = scratch / "Previews";
    request.previewStartSeconds = 1.0;
    request.referenceStartSeconds = 2.0;
    request.codec = LameMasteringCodec::create();
    request.bitrateKbps = 192;

    const auto result = renderComparison (request, nullptr);
    ASSERT_EQ (result.message, "");
    EXPECT_TRUE (result.codecComparison);
    EXPECT_TRUE (result.note.startsWith ("Decoded LAME 3.100 MP3 | 192 kbps. ")) << result.note;
    EXPECT_TRUE (result.note.endsWith (" Matching uses the selected regions.")) << result.note;
    ASSERT_NE (result.preview, nullptr);
    // Six seconds less the start at 1.0 leave 5 s. The reference has 18 s left after its start and
    // stops at the 12 s limit.
    EXPECT_EQ (result.preview->original.getNumSamples(), 5 * 48000);
    EXPECT_EQ (result.preview->reference.getNumSamples(), 12 * 48000);

    // The loudest clip is turned down to the quietest; the quietest keeps its level.
    const auto& p = *result.preview;
    // The order has to match p.gains. The clips are stored unscaled, so each level plus its gain
    // in dB must land on the quietest level.
    const float levels[] = { measureClipLoudness (48000.0, p.original), measureClipLoudness (48000.0, p.master),
                             measureClipLoudness (48000.0, p.reference) };
    const float quietest = *std::min_element (std::begin (levels), std::end (levels));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR (levels[i] + 20.0f * std::log10 (p.gains[i]), quietest, 0.01f);
    EXPECT_EQ (request.folder.getNumberOfChildFiles (juce::File::findFiles), 0);

    request.referenceStartSeconds = 25.0;
    EXPECT_EQ (renderComparison (request, nullptr).message,
               "Preview start is beyond the end of Ref. Choose an earlier time.");
    // Neither the finished comparison nor the refused one may leave working files behind.
    EXPECT_EQ (request.folder.getNumberOfChildFiles (juce::File::findFiles), 0);
}
