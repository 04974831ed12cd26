/*
 * Renders short note sequences through the drum synth and measures pitch, envelope, level, panning
 * and timing of the output, then checks that patches survive saving and loading. The plugin is
 * driven in two ways: plain fields of a channel are written directly, while level, tune, pan and
 * master level go through automatable parameters. Parameter changes to the level are smoothed, so
 * a test renders a little audio before it measures the result. Calling silence() between renders
 * puts the voices back to idle, so that one hit does not leak into the next.
 */
#include "InstrumentTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
struct DromkoPluginTest : public ::testing::Test, public InstrumentFixture
{
    // Created by a member initialiser, which works because the InstrumentFixture base, with its
    // edit, is constructed before the members.
    juce::ReferenceCountedObjectPtr<DromkoPlugin> drums = create<DromkoPlugin>();

    void set (const juce::String& id, float value) { setParameter (*drums, id.toRawUTF8(), value); }

    /** A plain square on a channel: |output| is the envelope times the gains. */
    void makeSquare (int channel)
    {
        auto& ch = drums->channels[(size_t) channel];
        // The absolute value of a square wave is constant within a cycle, and a pitch decay of 1
        // ms ends the sweep almost at once.
        ch.waveShape = 3;
        ch.pitchDecay = 0.001f;
    }

    /** Every voice idle again, as after a new start of playback. */
    void silence() { drums->initialise ({ sampleRate, blockSize, 0.0 }); }

    /** Full-scale gain of a centred channel: velocity 1 x level 0.8 x master 0.8 x cos 45°. */
    static float centredGain() { return 0.8f * 0.8f * std::sqrt (0.5f); }
};
}

TEST_F (DromkoPluginTest, NamesItselfAndMakesItsChannelParameters)
{
    ASSERT_NE (drums, nullptr);
    EXPECT_EQ (drums->getPluginType(), "kalvo_dromko");
    EXPECT_EQ (drums->getName(), "Dromko");
    EXPECT_EQ (drums->getSelectableDescription(), "Dromko Drum Synth");
    // Eight channels with level, tune and pan make 24, and the master level is the last one, at
    // index 24.
    ASSERT_EQ (drums->getNumAutomatableParameters(), 25);
    EXPECT_EQ (drums->getAutomatableParameter (0)->paramID, "ch1Level");
    EXPECT_EQ (drums->getAutomatableParameter (0)->getParameterName(), "1 Kick Level");
    EXPECT_EQ (drums->getAutomatableParameterByID ("ch6Tune")->getParameterName(), "6 Tom Tune");
    EXPECT_EQ (drums->getAutomatableParameter (24)->paramID, "masterLevel");
    engine::stocktest::expectParameters (*drums, { { "ch3Pan", -1, 1, 0 }, { "ch8Tune", -24, 24, 0 } });
}

TEST_F (DromkoPluginTest, DefaultKickSweepsDownToItsNoteAndEndsAfterItsDecay)
{
    auto out = renderPlugin (*drums, 0.6, { noteOn (0.0, 36, 1.0f) });
    const double base = noteHz (36); // 65.4 Hz

    EXPECT_NEAR (frequencyOf (out, 0.1, 0.25, base), base, 0.5);

    // It starts four times higher: the first half cycle lasts about 1 / (2 x 261.6 Hz).
    int firstNegative = 0;

    while (out.getSample (0, firstNegative + 1) >= 0.0f)
        ++firstNegative;

    // That is about 1.91 ms, or 92 samples at 48 kHz. The tolerance of 0.2 ms, nearly 10 samples,
    // leaves room for the pitch already falling during the half cycle.
    EXPECT_NEAR (firstNegative / sampleRate, 1.0 / (2.0 * 4.0 * base), 0.0002);

    EXPECT_GT (peakBetween (out, 0.0, 0.01), centredGain() * 0.9f); // full level after 1 ms
    EXPECT_GT (peakBetween (out, 0.35, 0.39), 0.0f);
    // Exactly zero is expected, not merely quiet: after the decay of 0.4 s the voice must have
    // ended. The check before it makes sure that it did not end early.
    EXPECT_EQ (peakBetween (out, 0.402, 0.6), 0.0f); // silent 0.4 s later
    EXPECT_TRUE (allFinite (out));
}

TEST_F (DromkoPluginTest, EnvelopeRisesHoldsAndFallsLinearly)
{
    makeSquare (0);
    auto& kick = drums->channels[0];
    kick.attack = 0.01f;
    kick.hold = 0.02f;
    kick.decay = 0.1f;
    auto out = renderPlugin (*drums, 0.2, { noteOn (0.0, 36, 1.0f) });

    auto envelopeAt = [&] (double t) { return std::abs (out.getSample (0, samplesAt (t))) / centredGain(); };

    // The attack lasts until 0.01 s, the hold until 0.03 s and the decay until 0.13 s. So 0.005 s
    // is halfway up, and 0.08 s is 0.05 s into a decay of 0.1 s, halfway down.
    EXPECT_NEAR (envelopeAt (0.005), 0.5f, 0.01f);
    EXPECT_NEAR (envelopeAt (0.0101), 1.0f, 1.0e-5f);
    EXPECT_NEAR (envelopeAt (0.0295), 1.0f, 1.0e-5f); // the hold: 960 samples at 48 kHz
    EXPECT_NEAR (envelopeAt (0.08), 0.5f, 0.01f);
    EXPECT_EQ (peakBetween (out, 0.1305, 0.2), 0.0f);

    int held = 0;

    for (int i = 0; i < out.getNumSamples(); ++i)
        held += std::abs (std::abs (out.getSample (0, i)) - centredGain()) < 1.0e-6f ? 1 : 0;

    EXPECT_EQ (held, 961); // the sample that completes the attack, then the hold
}

TEST_F (DromkoPluginTest, EachOfTheEightNotesPlaysItsOwnChannel)
{
    for (int c = 0; c < DromkoPlugin::numChannels; ++c)
    {
        const int note = DromkoPlugin::channelNotes[(size_t) c];
        silence();
        auto before = renderPlugin (*drums, 0.1, { noteOn (0.0, note, 1.0f) });
        EXPECT_GT (peakOf (before), 0.05f) << "note " << note;

        // Parameter names count channels from 1 while the array counts from 0, hence c + 1.
        set ("ch" + juce::String (c + 1) + "Level", 0.0f);
        renderPlugin (*drums, 0.2); // the level eases down over a few blocks
        silence();
        auto muted = renderPlugin (*drums, 0.1, { noteOn (0.0, note, 1.0f) });
        EXPECT_LT (peakOf (muted), 1.0e-4f) << "note " << note;

        // Every other channel still sounds.
        for (int other = 0; other < DromkoPlugin::numChannels; ++other)
        {
            if (other == c)
                continue;

            silence();
            const int otherNote = DromkoPlugin::channelNotes[(size_t) other];
            EXPECT_GT (peakOf (renderPlugin (*drums, 0.05, { noteOn (0.0, otherNote, 1.0f) })), 0.05f)
                << "note " << note << " silenced channel " << other;
        }

        // Back to the default level, with time to settle; otherwise this channel would still be
        // mute when it is the "other" one in the next rounds.
        set ("ch" + juce::String (c + 1) + "Level", 0.8f);
        renderPlugin (*drums, 0.2);
    }

    silence();
    // Note 37 belongs to no channel, and a note-off starts nothing, so the output must be exactly
    // zero.
    EXPECT_EQ (peakOf (renderPlugin (*drums, 0.2, { noteOn (0.0, 37, 1.0f), noteOff (0.05, 36) })), 0.0f);
}

TEST_F (DromkoPluginTest, TuneLevelAndPanFollowTheirParameters)
{
    auto& kick = drums->channels[0];
    // A longer decay keeps the tone sounding through the window in which its frequency is
    // measured.
    kick.decay = 1.0f;
    const double base = noteHz (36);

    // Twelve semitones double the frequency, from 65.4 to 130.8 Hz.
    set ("ch1Tune", 12.0f);
    auto tuned = renderPlugin (*drums, 0.5, { noteOn (0.0, 36, 1.0f) });
    EXPECT_NEAR (frequencyOf (tuned, 0.1, 0.3, 2.0 * base), 2.0 * base, 0.5);

    set ("ch1Tune", 0.0f);
    silence();
    auto reference = renderPlugin (*drums, 0.5, { noteOn (0.0, 36, 1.0f) });
    // Half of the default 0.8, so the RMS ratio to the reference must come out at 0.5.
    set ("ch1Level", 0.4f);
    renderPlugin (*drums, 0.2);
    silence();
    auto quieter = renderPlugin (*drums, 0.5, { noteOn (0.0, 36, 1.0f) });
    EXPECT_NEAR (engine::audiotest::rms (quieter, 0, 0, samplesAt (0.5))
                     / engine::audiotest::rms (reference, 0, 0, samplesAt (0.5)),
                 0.5, 0.01);

    set ("ch1Pan", 1.0f);
    renderPlugin (*drums, 0.2);
    silence();
    auto right = renderPlugin (*drums, 0.5, { noteOn (0.0, 36, 1.0f) });
    // The level is still 0.4 from the step above, so the limit of 0.2 for the right channel sits
    // below 0.4 x 0.8 = 0.32.
    EXPECT_LT (right.getMagnitude (0, 0, right.getNumSamples()), 1.0e-6f);
    EXPECT_GT (right.getMagnitude (1, 0, right.getNumSamples()), 0.2f);
}

TEST_F (DromkoPluginTest, AHitIsAsLoudAsItsVelocity)
{
    makeSquare (0); // the kick: |output| is the envelope times the gains
    struct Case
    {
        int note;
        float velocity;
    };
    const Case cases[] = { { 36, 0.5f }, { 36, 0.25f }, { 36, 0.1f }, { 38, 0.5f }, { 38, 0.2f } };

    // Starts from idle voices each time, so the tail of one hit cannot raise the level measured
    // for the next.
    const auto levelOf = [this] (int note, float velocity)
    {
        silence();
        const auto out = renderPlugin (*drums, 0.1, { noteOn (0.0, note, velocity) });
        return engine::audiotest::rms (out, 0, 0, out.getNumSamples());
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note << " velocity " << c.velocity);
        const auto hard = levelOf (c.note, 1.0f);
        ASSERT_GT (hard, 0.01f);
        // A MIDI velocity has 7 bits, so the requested value is rounded on its way: 0.25 x 127 =
        // 31.75 is sent as 32, which is 0.252. The expected ratio uses the value that really
        // arrives.
        const float sent = (float) juce::MidiMessage::floatValueToMidiByte (c.velocity) / 127.0f;
        EXPECT_NEAR (levelOf (c.note, c.velocity) / hard, sent, 0.02f);
    }
}

TEST_F (DromkoPluginTest, HitsLandAtTheirOwnSample)
{
    makeSquare (1);
    // Two hits within one block of 256 samples: each starts at its own time.
    auto out = renderPlugin (*drums, 0.05, { noteOn (0.0, 36, 1.0f), noteOn (100.0 / sampleRate, 38, 1.0f) });
    // The reference render needs an idle kick voice too, or its first 100 samples could not match.
    silence();
    auto single = renderPlugin (*drums, 0.05, { noteOn (0.0, 36, 1.0f) });

    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR (out.getSample (0, i), single.getSample (0, i), 1.0e-6f) << i;

    // Sample 100 is where the second hit starts; one sample later it must already be heard on top
    // of the kick.
    EXPECT_GT (std::abs (out.getSample (0, 101) - single.getSample (0, 101)), 0.01f);
}

TEST_F (DromkoPluginTest, RetriggerWhileSoundingDoesNotClick)
{
    auto& kick = drums->channels[0];
    kick.decay = 2.0f;
    // With the sweep over after 1 ms the tone is a steady sine, and the decay of 2 s keeps it loud
    // at the time of the second hit.
    kick.pitchDecay = 0.001f;
    const double crest = 0.3 + 0.25 / noteHz (36); // near a crest of the 65 Hz sine
    auto out = renderPlugin (*drums, 0.5, { noteOn (0.0, 36, 1.0f), noteOn (crest, 36, 1.0f) });

    const float amplitude = peakBetween (out, 0.25, 0.3);
    // A 65.4 Hz sine moves by less than 1% of its amplitude per sample at 48 kHz, so a limit of
    // 15% passes a quick transition but fails on a hard jump.
    EXPECT_LT (largestStepBetween (out, crest - 0.002, crest + 0.004), amplitude * 0.15f);
    EXPECT_GT (peakBetween (out, crest, crest + 0.01), amplitude); // back at full level
}

TEST_F (DromkoPluginTest, EdgeSettingsOfTheToneAndTheBuffer)
{
    auto& kick = drums->channels[0];
    kick.waveShape = 7;
    EXPECT_EQ (peakOf (renderPlugin (*drums, 0.1, { noteOn (0.0, 36, 1.0f) })), 0.0f); // no tone, no noise
    kick.waveShape = 2;

    kick.filterCutoff = 19999.0f;
    silence();
    auto open = renderPlugin (*drums, 0.1, { noteOn (0.0, 36, 1.0f) });
    kick.filterCutoff = 19998.0f;
    silence();
    auto filtered = renderPlugin (*drums, 0.1, { noteOn (0.0, 36, 1.0f) });
    // Only 1 Hz separates the two settings, yet the largest step between samples shrinks by more
    // than a third. At 19999 the filter is out of the path, at 19998 it is in.
    EXPECT_GT (engine::audiotest::largestStep (open, 0), engine::audiotest::largestStep (filtered, 0) * 1.5f);

    // A mono buffer gets silence.
    juce::AudioBuffer<float> mono (1, blockSize);
    mono.clear();
    engine::MidiMessageArray midi;
    midi.addMidiMessage (juce::MidiMessage::noteOn (1, 36, 1.0f), 0.0);
    engine::PluginRenderContext rc;
    rc.destBuffer = &mono;
    rc.bufferNumSamples = blockSize;
    rc.bufferForMidiMessages = &midi;
    drums->applyToBuffer (rc);
    EXPECT_EQ (mono.getMagnitude (0, 0, blockSize), 0.0f);
}

TEST_F (DromkoPluginTest, EveryHitStaysFiniteAndBelowFullScale)
{
    for (auto& ch : drums->channels)
        ch.drive = 1.0f;

    std::vector<TimedMessage> all;

    for (int note : DromkoPlugin::channelNotes)
        all.push_back (noteOn (0.0, note, 1.0f));

    auto out = renderPlugin (*drums, 0.6, all);
    EXPECT_TRUE (allFinite (out));
    // The limit works out at 5.12, the sum of eight voices at 0.64 each, and not at 1.0.
    EXPECT_LT (peakOf (out), 1.0f * 8 * 0.64f); // each voice is bounded by level x master
}

TEST_F (DromkoPluginTest, PatchRoundTripKeepsEveryChannel)
{
    // Changes channel fields as well as parameters, because a patch has to carry both kinds.
    drums->channels[4].name = "Zap";
    drums->channels[4].noiseColor = 3500.0f;
    drums->channels[4].drive = 0.25f;
    set ("ch5Tune", -7.0f);
    set ("ch2Pan", 0.5f);
    set ("masterLevel", 0.55f);
    const auto saved = drums->toValueTree();

    auto restored = create<DromkoPlugin>();
    restored->fromValueTree (saved);
    EXPECT_TRUE (restored->toValueTree().isEquivalentTo (saved)) << restored->toValueTree().toXmlString();
    EXPECT_EQ (restored->channels[4].name, "Zap");
    EXPECT_FLOAT_EQ (restored->getAutomatableParameterByID ("ch5Tune")->getCurrentValue(), -7.0f);
    // Channel 5 is now called "Zap", but its parameter keeps the name it was created with.
    EXPECT_EQ (restored->getAutomatableParameterByID ("ch5Level")->getParameterName(), "5 Clap Level");
}

TEST_F (DromkoPluginTest, PatchChildrenWithABadIndexOrNoNameChangeNothingOfThem)
{
    juce::ValueTree patch ("AnyType");
    juce::ValueTree bad ("Channel");
    // Valid indices are 0 to 7, so this child has to be ignored as a whole.
    bad.setProperty ("index", 9, nullptr);
    bad.setProperty ("decay", 1.5, nullptr);
    patch.appendChild (bad, nullptr);
    juce::ValueTree unnamed ("Channel");
    unnamed.setProperty ("index", 2, nullptr);
    unnamed.setProperty ("decay", 0.05, nullptr);
    patch.appendChild (unnamed, nullptr);
    set ("ch3Level", 0.3f);

    drums->fromValueTree (patch);
    // Still the default, so the 1.5 of the child with index 9 did not end up on the first channel.
    EXPECT_FLOAT_EQ (drums->channels[0].decay.load(), 0.4f);
    EXPECT_EQ (drums->channels[2].name, "Closed HH");
    EXPECT_FLOAT_EQ (drums->channels[2].decay.load(), 0.05f);
    EXPECT_FLOAT_EQ (drums->getAutomatableParameterByID ("ch3Level")->getCurrentValue(), 0.3f); // no level saved
    EXPECT_FLOAT_EQ (drums->masterLevel.load(), 0.8f);
}
