/*
 * Renders edits that hold wave clips and checks the sound: position, looping, reversal, gain,
 * speed, stretching and file rate. Source files are generated into a temporary folder, as ramps
 * where the position in the file matters and as tones or bursts where pitch or timing does. The
 * last tests cover clips with no file behind them and a round trip through XML.
 */
#include "support/AudioFileTestHelpers.h"
#include "support/AudioMeasurements.h"
#include "support/EngineTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;
using namespace kalvo::engine::test;
namespace audiotest = kalvo::engine::audiotest;

namespace
{
constexpr double rate = 48000.0;

struct ClipFixture : public ::testing::Test
{
    ClipFixture()
    {
        folder = juce::File::createTempFile ("kalvo_clip_test");
        folder.createDirectory();
    }

    ~ClipFixture() override
    {
        // Members outlive the destructor's body, so the edit and engine are dropped here, before
        // the folder holding their files is deleted. The edit goes first because it was created on
        // the engine.
        edit.reset();
        engine.reset();
        folder.deleteRecursively();
    }

    juce::File writeFile (const juce::String& name, const juce::AudioBuffer<float>& b, double fileRate = rate)
    {
        auto f = folder.getChildFile (name);
        EXPECT_TRUE (kalvo::test::writeWavFile (f, b, fileRate, 24));
        return f;
    }

    WaveAudioClip::Ptr addClip (const juce::File& file, double start, double length)
    {
        auto* track = edit->insertNewAudioTrack();
        return track->insertWaveClip ("clip", file, start, length, 0.0, false);
    }

    juce::File folder;
    // Must be declared before edit, whose initialiser uses it.
    std::unique_ptr<Engine> engine = makeTestEngine();
    std::unique_ptr<Edit> edit = Edit::createEmpty (*engine);
};

/** A ramp from -0.5 to 0.5 over the file: its value says where in the file a sample came from. */
juce::AudioBuffer<float> makeRamp (int frames)
{
    // With 24000 frames, frame 6000 holds -0.25 and frame 18000 holds 0.25.
    return kalvo::test::makeBuffer (2, frames, [frames] (int, int i) { return -0.5f + (float) i / (float) frames; });
}

double dominantHz (const juce::AudioBuffer<float>& b, double fromSeconds, double seconds)
{
    return audiotest::dominantFrequency (b.getReadPointer (0, (int) (fromSeconds * rate)), (int) (seconds * rate), rate,
                                         300.0, 3000.0);
}
} // namespace

TEST_F (ClipFixture, PlaysItsFileFromItsStartAtSpeedOne)
{
    // The clip starts at 0.25 s, sample 12000, and lasts 0.5 s, or 24000 samples. Output sample
    // 12000 + n should therefore hold frame n of the ramp.
    auto clip = addClip (writeFile ("ramp.wav", makeRamp (24000)), 0.25, 0.5);
    auto out = renderEdit (*edit, 1.0);

    EXPECT_LT (out.getMagnitude (0, 0, 12000), 1.0e-6f);
    EXPECT_NEAR (out.getSample (0, 12000), -0.5f, 1.0e-3f);
    EXPECT_NEAR (out.getSample (0, 12000 + 6000), -0.25f, 1.0e-3f);
    EXPECT_NEAR (out.getSample (1, 12000 + 18000), 0.25f, 1.0e-3f);
    EXPECT_LT (out.getMagnitude (0, 36001, 12000), 1.0e-6f) << "the clip ends with its length";
}

TEST_F (ClipFixture, ALoopingClipRepeatsItsRangeForItsLoopCount)
{
    // 4 bursts in 1 s; loop the first half (2 bursts), three times.
    auto clip = addClip (writeFile ("loop.wav", kalvo::test::makeBurstLoop (rate, 1.0, 4, 1000.0)), 0.0, 1.0);
    // Bursts lie 0.25 s apart, so this range holds two and three passes end at 1.5 s. The sixth
    // burst, at 1.25 s, falls after the 1.0 s the clip was added with, so the loop count decides
    // where it stops. The render runs on to 2.5 s so that a surplus pass would show.
    clip->setLoopRange ({ 0.0, 0.5 });
    clip->setNumberOfLoops (3);
    auto out = renderEdit (*edit, 2.5);

    const auto onsets = kalvo::test::findOnsets (out, rate, 0.1f);
    ASSERT_EQ (onsets.size(), 6u) << "two bursts per loop, three loops, then silence";

    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR (onsets[i], 0.25 * (double) i, 0.001);
}

TEST_F (ClipFixture, ReversedClipPlaysItsFileBackwards)
{
    auto clip = addClip (writeFile ("ramp.wav", makeRamp (24000)), 0.0, 0.5);
    clip->setIsReversed (true);
    auto out = renderEdit (*edit, 0.5);

    // Played backwards, sample n comes from about frame 24000 - n: sample 100 gives roughly 0.496,
    // and sample 12000 the middle of the ramp, 0.
    EXPECT_NEAR (out.getSample (0, 100), 0.5f - 100.0f / 24000.0f, 2.0e-3f);
    EXPECT_NEAR (out.getSample (0, 12000), 0.0f, 2.0e-3f);
    EXPECT_GT (out.getSample (0, 1000), out.getSample (0, 20000));
}

TEST_F (ClipFixture, GainAndMuteApplyWithoutANewGraph)
{
    auto tone = kalvo::test::makeBuffer (2, 48000, [] (int, int i) { return 0.5f * (float) std::sin (0.1 * i); });
    auto clip = addClip (writeFile ("tone.wav", tone), 0.0, 1.0);
    clip->setGainDB (-6.0f);
    auto half = renderEdit (*edit, 1.0);
    // -6 dB is a gain of about 0.501, which takes the tone's peak from 0.5 to about 0.25.
    EXPECT_NEAR (half.getMagnitude (0, 4800, 40000), 0.5f * juce::Decibels::decibelsToGain (-6.0f), 0.01f);

    clip->setMuted (true);
    auto muted = renderEdit (*edit, 1.0);
    EXPECT_LT (muted.getMagnitude (0, 0, 48000), 1.0e-6f);
}

// Speed 1.5: without stretching the tone rises a fifth and the loop shortens; with
// stretching the tone keeps its pitch while the loop shortens just the same.
TEST_F (ClipFixture, SpeedShortensTheLoopAndStretchingKeepsThePitch)
{
    const auto file = writeFile ("bursts.wav", kalvo::test::makeBurstLoop (rate, 2.0, 4, 800.0, 0.2));

    for (int mode : { 0, 4 })
    {
        auto e = Edit::createEmpty (*engine);
        auto clip = e->insertNewAudioTrack()->insertWaveClip ("clip", file, 0.0, 2.0, 0.0, false);
        clip->setSpeedRatio (1.5);
        // The loop range is in time after the speed change: the 2 s file lasts 1.333 s at speed
        // 1.5, so this loops all of it.
        clip->setLoopRange ({ 0.0, 2.0 / 1.5 });
        clip->setNumberOfLoops (1000);
        clip->setTimeStretchMode (mode);
        auto out = renderEdit (*e, 4.0);

        const auto onsets = kalvo::test::findOnsets (out, rate, 0.1f);
        // Four seconds hold about twelve bursts at 0.333 s apart. This has to stop the test on
        // failure, since onsets[2] is read below.
        ASSERT_GE (onsets.size(), 10u) << "mode " << mode;

        for (size_t i = 1; i < onsets.size(); ++i)
            EXPECT_NEAR (onsets[i] - onsets[i - 1], 0.5 / 1.5, 0.015) << "mode " << mode << " onset " << i;

        const auto hz = dominantHz (out, onsets[2] + 0.02, 0.08);
        // Unstretched, 800 Hz at speed 1.5 becomes 1200 Hz.
        EXPECT_NEAR (hz, mode == 0 ? 1200.0 : 800.0, 15.0) << "mode " << mode;
    }
}

TEST_F (ClipFixture, AFileAtAnotherRatePlaysAtItsOwnPitchAndSpeed)
{
    const auto fileRate = 44100.0;
    auto tone = kalvo::test::makeBuffer (
        2, 44100,
        [=] (int, int i)
        { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / fileRate); });

    for (int mode : { 0, 4 })
    {
        auto e = Edit::createEmpty (*engine);
        auto clip = e->insertNewAudioTrack()->insertWaveClip ("clip", writeFile ("t44.wav", tone, fileRate), 0.0, 1.0,
                                                              0.0, false);
        clip->setTimeStretchMode (mode);
        auto out = renderEdit (*e, 1.2);

        EXPECT_NEAR (dominantHz (out, 0.3, 0.2), 1000.0, 3.0) << "mode " << mode;
        // Played at 48000 Hz without conversion, the file would sound at about 1088 Hz and end
        // near 0.919 s. Sound at 0.95 s and silence from 1.05 s pin its length to 1 s.
        EXPECT_GT (out.getMagnitude (0, (int) (0.95 * rate), 1000), 0.3f) << "mode " << mode;
        EXPECT_LT (out.getMagnitude (0, (int) (1.05 * rate), 4000), 1.0e-3f) << "mode " << mode;
    }
}

TEST_F (ClipFixture, MissingFileLeavesTheClipSilentAndTheEditPlaying)
{
    addClip (folder.getChildFile ("gone.wav"), 0.0, 1.0);
    addToneTrack (*edit, 440.0f, -6.0f);
    auto out = renderEdit (*edit, 0.5);
    // The tone's peak at -6 dB is about 0.5, so passing 0.4 shows the other track still plays.
    EXPECT_GT (out.getMagnitude (0, 0, 24000), 0.4f);
}

TEST_F (ClipFixture, ClipsAreSavedWithTheEdit)
{
    auto clip = addClip (writeFile ("ramp.wav", makeRamp (4800)), 1.5, 2.0);
    // The file lasts 0.1 s (4800 frames), so this range lies inside it.
    clip->setLoopRange ({ 0.0, 0.05 });
    clip->setNumberOfLoops (1000);
    clip->setSpeedRatio (0.75);
    clip->setIsReversed (true);
    clip->setGainDB (-3.0f);
    clip->setTimeStretchMode (4);

    juce::String error;
    auto copy = Edit::createFromXml (*engine, edit->toXmlString(), error);
    ASSERT_NE (copy, nullptr) << error;
    // Guards the getFirst() calls below against an empty list.
    ASSERT_EQ (copy->getAudioTracks().getFirst()->getClips().size(), 1);
    auto restored = copy->getAudioTracks().getFirst()->getClips().getFirst();

    EXPECT_EQ (restored->getSourceFile(), clip->getSourceFile());
    EXPECT_DOUBLE_EQ (restored->getPosition(), 1.5);
    EXPECT_DOUBLE_EQ (restored->getLength(), 2.0);
    EXPECT_EQ (restored->getLoopRange(), clip->getLoopRange());
    EXPECT_EQ (restored->getNumberOfLoops(), 1000);
    EXPECT_DOUBLE_EQ (restored->getSpeedRatio(), 0.75);
    EXPECT_TRUE (restored->getIsReversed());
    EXPECT_FLOAT_EQ (restored->getGainDB(), -3.0f);
    EXPECT_EQ (restored->getTimeStretchMode(), 4);
    // Loading must also fill the playback state, not just the values the getters return.
    EXPECT_EQ (restored->getPlaybackState()->speedRatio.load(), 0.75);
}

TEST_F (ClipFixture, LoopRangeIsIgnoredWhileTheSourceLengthIsUnknown)
{
    auto clip = addClip (folder.getChildFile ("later.wav"), 0.0, 1.0);
    clip->setLoopRange ({ 0.0, 0.5 });
    // No file was written at this path, so the source length is 0 and the range set above must
    // leave the loop empty.
    EXPECT_TRUE (clip->getLoopRange().isEmpty());
    EXPECT_DOUBLE_EQ (clip->getSourceLength(), 0.0);
}
