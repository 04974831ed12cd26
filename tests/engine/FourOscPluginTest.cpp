/*
 * Plays the synth through timed MIDI messages and measures the rendered audio for pitch, level,
 * envelope, filter, voice stealing and the ways a note can end. The fixture holds one synth for
 * each test; setParam() changes its automatable parameters, while wave shape, filter type, voice
 * mode and voice count are set directly as values. Voices and settings last from one render to the
 * next, so tests that render repeatedly call reset() in between and set back what they changed.
 */
#include "engine/plugins/FourOscPlugin.h"
#include "support/AudioMeasurements.h"
#include "support/StockPluginTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;
using namespace kalvo::engine::stocktest;

namespace
{
struct FourOscPluginTest : public ::testing::Test, public StockPluginFixture
{
    juce::ReferenceCountedObjectPtr<FourOscPlugin> synth = create<FourOscPlugin>();

    // The assertion leaves this helper alone, not the calling test: an unknown id is reported as a
    // failure and the test then runs on.
    void setParam (const char* id, float value)
    {
        auto p = synth->getAutomatableParameterByID (id);
        ASSERT_NE (p, nullptr) << id;
        p->setParameter (value, juce::sendNotification);
    }

    // A sine has no harmonics, which keeps level, bend and single-tone readings simple.
    void useSine() { synth->oscParams[0]->waveShapeValue = PolyBlepOscillator::sine; }
};

// Takes the start and length in seconds and searches from lowHz to highHz, so the caller must
// choose a range that holds the expected pitch.
double frequencyOf (const juce::AudioBuffer<float>& b, double from, double seconds, double lowHz, double highHz)
{
    return audiotest::dominantFrequency (b.getReadPointer (0, (int) (from * sampleRate)), (int) (seconds * sampleRate),
                                         sampleRate, lowHz, highHz);
}
}

TEST_F (FourOscPluginTest, IsRegisteredAsASynthThatTakesMidi)
{
    ASSERT_NE (synth, nullptr);
    EXPECT_EQ (synth->getPluginType(), "4osc");
    EXPECT_TRUE (synth->isSynth());
    EXPECT_TRUE (synth->takesMidiInput());
    EXPECT_EQ (synth->oscParams.size(), 4);
}

TEST_F (FourOscPluginTest, NoteSoundsAtItsFundamental)
{
    for (int note : { 45, 60, 69, 84 })
    {
        auto out = renderPlugin (*synth, 0.5, { noteOn (0.0, note) });
        // Equal temperament around note 69 at 440 Hz: note 45 is two octaves lower, 110 Hz. The
        // tolerance of 0.2 % is about 3.5 cents.
        const double expected = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        EXPECT_NEAR (frequencyOf (out, 0.2, 0.25, expected * 0.8, expected * 1.2), expected, expected * 0.002)
            << "note " << note;
        // The note was never released, so it has to be ended here or it would sound on into the
        // next render.
        synth->reset();
    }
}

TEST_F (FourOscPluginTest, TuneAndPitchBendMoveThePitch)
{
    setParam ("tune1", 12.0f);
    // 16383 is the top of the 14-bit pitch wheel, whose centre is 8192.
    auto out = renderPlugin (*synth, 0.5, { noteOn (0.0, 57), { 0.0, juce::MidiMessage::pitchWheel (1, 16383) } });
    // 220 Hz up an octave, then up the default bend range of two semitones.
    const double expected = 440.0 * std::pow (2.0, 2.0 / 12.0);
    EXPECT_NEAR (frequencyOf (out, 0.2, 0.25, 400.0, 600.0), expected, 1.0);
}

TEST_F (FourOscPluginTest, OneDefaultNoteStaysBelowFullScale)
{
    auto out = renderPlugin (*synth, 1.0, { noteOn (0.0, 60, 1.0f), noteOff (0.6, 60) });
    EXPECT_LT (audiotest::peakAbs (out), juce::Decibels::decibelsToGain (-0.1f));
    EXPECT_GT (audiotest::peakAbs (out), 0.1f);
}

TEST_F (FourOscPluginTest, LevelFollowsTheDecibelParameters)
{
    struct Case
    {
        const char* id;
        float value;
        // Relative to the reference render, so -18 dB on a master that stands at -6 dB is a change
        // of -12. Anything below -150 marks a case that expects silence instead.
        float expectedChangeDb;
    };
    const Case cases[] = { { "level1", -12.0f, -12.0f },
                           { "masterLevel", -18.0f, -12.0f },
                           { "level1", -100.0f, -200.0f } };

    useSine();
    // The window starts a quarter of a second in, when the default attack and decay are over and
    // the note holds its sustain level.
    const float reference = audiotest::rmsDb (renderPlugin (*synth, 0.5, { noteOn (0.0, 69) }), 0, 12000, 9600);

    for (const auto& c : cases)
    {
        synth->reset();
        // Puts both levels back first, since the previous case's change outlasts reset().
        setParam ("level1", 0.0f);
        setParam ("masterLevel", -6.0f);
        setParam (c.id, c.value);
        const float level = audiotest::rmsDb (renderPlugin (*synth, 0.5, { noteOn (0.0, 69) }), 0, 12000, 9600);

        // The bottom of the range, -100 dB, must mute the oscillator altogether and not just lower
        // it by 100 dB, so this compares the absolute level.
        if (c.expectedChangeDb < -150.0f)
            EXPECT_LT (level, -150.0f);
        else
            EXPECT_NEAR (level - reference, c.expectedChangeDb, 0.2f) << c.id;
    }
}

TEST_F (FourOscPluginTest, AModulationOffsetReachesTheNextRender)
{
    // What a block takes from the parameters is kept between blocks: a change of
    // modulation alone must still reach the sound.
    useSine();
    const auto level = [this]
    { return audiotest::rmsDb (renderPlugin (*synth, 0.5, { noteOn (0.0, 69) }), 0, 12000, 9600); };
    const float reference = level();
    auto master = synth->getAutomatableParameterByID ("masterLevel");
    ASSERT_NE (master, nullptr);

    // The offset is added to the master's own -6 dB, so -12 renders at -18 dB. Ending on 0 shows
    // that taking the modulation away brings the reference level back.
    for (const float offsetDb : { -12.0f, -3.0f, 0.0f })
    {
        synth->reset();
        master->setModulationOffset (offsetDb);
        EXPECT_NEAR (level() - reference, offsetDb, 0.2f) << offsetDb;
    }
}

TEST_F (FourOscPluginTest, AmpEnvelopeShapesTheNote)
{
    useSine();
    setParam ("ampAttack", 0.2f);
    setParam ("ampDecay", 0.1f);
    setParam ("ampSustain", 50.0f);
    setParam ("ampRelease", 0.1f);
    auto out = renderPlugin (*synth, 1.2, { noteOn (0.0, 69), noteOff (0.6, 69) });

    // Averages 10 ms centred on t, several periods of the 440 Hz tone, so the phase hardly
    // matters.
    auto rmsAt = [&out] (double t) { return audiotest::rms (out, 0, (int) ((t - 0.005) * sampleRate), 480); };
    // Just before the 0.2 s attack ends; any later and the decay would pull the reading down.
    const float peakLevel = rmsAt (0.195);

    EXPECT_NEAR (rmsAt (0.1) / peakLevel, 0.5f, 0.05f); // halfway up the attack
    EXPECT_NEAR (rmsAt (0.5) / peakLevel, 0.5f, 0.03f); // at the sustain level
    EXPECT_LT (rmsAt (0.7) / peakLevel, 0.01f * 2.0f); // 40 dB down one release time after note-off
    // 0.4 s after note-off is four release times. The output must be exactly zero by then, which
    // means the voice has finished and not merely become very quiet.
    EXPECT_EQ (out.getMagnitude (0, (int) (1.0 * sampleRate), (int) (0.2 * sampleRate)), 0.0f);
    EXPECT_EQ (synth->getNumActiveVoices(), 0);
}

TEST_F (FourOscPluginTest, FilterEnvelopeOpensALowPass)
{
    synth->filterTypeValue = StateVariableFilter::lowPass;
    // The cutoff is given as a note number: 440 * 2^((40 - 69) / 12) is about 82.4 Hz, well under
    // the 660 Hz measured below.
    setParam ("filterFreq", 40.0f); // about 82 Hz
    setParam ("filterAmount", 1.0f);
    setParam ("filterAttack", 0.001f);
    setParam ("filterDecay", 0.3f);
    setParam ("filterSustain", 0.0f);
    auto out = renderPlugin (*synth, 0.8, { noteOn (0.0, 57) });

    // The third harmonic of a 220 Hz saw: open early, closed once the envelope has fallen.
    const double early = audiotest::toneAmplitude (out.getReadPointer (0, 960), 2400, 660.0, sampleRate);
    const double late = audiotest::toneAmplitude (out.getReadPointer (0, 33600), 2400, 660.0, sampleRate);
    // The early window starts at 20 ms and the late one at 0.7 s, long after the 0.3 s decay. 20
    // dB means the harmonic has dropped to less than a tenth.
    EXPECT_GT (juce::Decibels::gainToDecibels (early / late), 20.0);
}

TEST_F (FourOscPluginTest, ChordLargerThanTheVoiceCountStealsTheOldestVoicesWithoutClicks)
{
    useSine();
    synth->voicesValue = 3;
    setParam ("ampAttack", 0.001f);
    // Held notes keep their full level, so a tone missing at the end was stolen and did not just
    // decay.
    setParam ("ampSustain", 100.0f);

    const int notes[] = { 48, 55, 64, 71, 76 };
    std::vector<TimedMessage> midi;

    for (int i = 0; i < 5; ++i)
        midi.push_back (noteOn (0.1 * i, notes[i]));

    auto out = renderPlugin (*synth, 0.8, midi);
    // The notes start 0.1 s apart and none is released. The fourth, 71, takes the voice of 48 and
    // the fifth, 76, that of 55, which leaves the last three.
    EXPECT_EQ (synth->getNumActiveVoices(), 3);

    auto presentDb = [&out] (int note)
    {
        const double hz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        // Looks at the final 0.2 s, from 0.6 s on, when the last note has been sounding for 0.2 s.
        // The floor of -200 dB stands in for silence, whose level in dB has no finite value.
        return juce::Decibels::gainToDecibels (
            audiotest::toneAmplitude (out.getReadPointer (0, 28800), 9600, hz, sampleRate), -200.0);
    };

    for (int note : { 64, 71, 76 })
        EXPECT_GT (presentDb (note), -20.0) << note;

    for (int note : { 48, 55 })
        EXPECT_LT (presentDb (note), -80.0) << note;

    // Three sines of 0.5 bend by under 0.01 per sample; cutting one off would bend by up to 0.5.
    EXPECT_LT (audiotest::largestBend (out, 0), 0.02f);
}

TEST_F (FourOscPluginTest, MonoModePlaysOneNoteAtATime)
{
    useSine();
    synth->voiceModeValue = (int) VoiceAllocator::Mode::legato;
    auto out = renderPlugin (*synth, 0.6, { noteOn (0.0, 60), noteOn (0.2, 67), noteOff (0.4, 67) });
    // Key 60 is still down when 67 is let go at 0.4 s. The search range holds both 261.63 Hz and
    // the 392 Hz of note 67, so a voice stuck on the second note would be noticed.
    EXPECT_EQ (synth->getNumActiveVoices(), 1);
    // Back on the held key after the second one is let go.
    EXPECT_NEAR (frequencyOf (out, 0.45, 0.15, 200.0, 500.0), 261.63, 0.5);
}

TEST_F (FourOscPluginTest, EveryAddressedParameterExistsWithItsRange)
{
    struct Case
    {
        juce::String id;
        float min, max, def;
    };
    std::vector<Case> cases = {
        { "filterFreq", 0.0f, 135.076232f, 69.0f }, { "filterResonance", 0.0f, 100.0f, 0.0f },
        { "filterAmount", -1.0f, 1.0f, 0.0f },      { "ampAttack", 0.001f, 5.0f, 0.01f },
        { "ampDecay", 0.001f, 5.0f, 0.1f },         { "ampSustain", 0.0f, 100.0f, 80.0f },
        { "ampRelease", 0.001f, 5.0f, 0.3f },       { "filterAttack", 0.001f, 5.0f, 0.01f },
        { "filterDecay", 0.001f, 5.0f, 0.3f },      { "filterSustain", 0.0f, 100.0f, 50.0f },
        { "filterRelease", 0.001f, 5.0f, 0.3f },    { "masterLevel", -100.0f, 0.0f, -6.0f },
    };

    // The ids number the oscillators from 1 to 4, which adds 16 parameters to the 12 above.
    for (int n = 1; n <= 4; ++n)
    {
        cases.push_back ({ "level" + juce::String (n), -100.0f, 0.0f, 0.0f });
        cases.push_back ({ "tune" + juce::String (n), -36.0f, 36.0f, 0.0f });
        cases.push_back ({ "fineTune" + juce::String (n), -100.0f, 100.0f, 0.0f });
        cases.push_back ({ "pulseWidth" + juce::String (n), 0.01f, 0.99f, 0.5f });
    }

    for (const auto& c : cases)
    {
        auto p = synth->getAutomatableParameterByID (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_FLOAT_EQ (p->getValueRange().start, c.min) << c.id;
        EXPECT_FLOAT_EQ (p->getValueRange().end, c.max) << c.id;
        EXPECT_FLOAT_EQ (p->getDefaultValue(), c.def) << c.id;
    }

    // These settings are not among the ranges above, so their defaults are read from the values
    // themselves.
    EXPECT_EQ (synth->filterTypeValue.get(), 0);
    EXPECT_EQ (synth->voiceModeValue.get(), 2);
    EXPECT_EQ (synth->voicesValue.get(), 8);
}

TEST_F (FourOscPluginTest, StateRoundTripRestoresEverySetting)
{
    // Each parameter is moved off its default, as are the voice mode and voice count, so a setting
    // lost on the way would come back different.
    setParam ("level2", -9.0f);
    setParam ("tune3", 7.0f);
    setParam ("filterFreq", 85.0f);
    setParam ("ampSustain", 25.0f);
    synth->oscParams[1]->waveShapeValue = PolyBlepOscillator::square;
    synth->filterTypeValue = StateVariableFilter::highPass;
    synth->voiceModeValue = 0;
    synth->voicesValue = 12;

    auto restored = restoreCopy<FourOscPlugin> (*synth);
    ASSERT_NE (restored, nullptr);

    for (auto& p : synth->getAutomatableParameters())
        EXPECT_FLOAT_EQ (restored->getAutomatableParameterByID (p->paramID)->getCurrentValue(), p->getCurrentValue())
            << p->paramID;

    EXPECT_EQ (restored->oscParams[1]->waveShapeValue.get(), (int) PolyBlepOscillator::square);
    EXPECT_EQ (restored->filterTypeValue.get(), (int) StateVariableFilter::highPass);
    EXPECT_EQ (restored->voiceModeValue.get(), 0);
    EXPECT_EQ (restored->voicesValue.get(), 12);
}

TEST_F (FourOscPluginTest, AllNotesOffReleasesAndAllSoundOffSilences)
{
    useSine();
    setParam ("ampRelease", 0.05f);
    auto released =
        renderPlugin (*synth, 0.6, { noteOn (0.0, 60), noteOn (0.0, 64), { 0.2, juce::MidiMessage::allNotesOff (1) } });
    // A release of 0.05 s after the message at 0.2 s ends by about 0.25 s; from 0.45 s on both
    // notes must be exactly silent.
    EXPECT_EQ (released.getMagnitude (0, (int) (0.45 * sampleRate), 4800), 0.0f);

    synth->reset();
    auto silenced = renderPlugin (*synth, 0.4, { noteOn (0.0, 60), { 0.2, juce::MidiMessage::allSoundOff (1) } });
    // Silence is due 10 ms after the message, well inside the 50 ms release that is still set, so
    // this cannot be an ordinary release.
    EXPECT_EQ (silenced.getMagnitude (0, (int) (0.21 * sampleRate), 4800), 0.0f);
    // Even so the sound must fade and not be cut: a waveform broken off in mid-swing would show up
    // as a sharp bend.
    EXPECT_LT (audiotest::largestBend (silenced, 0), 0.02f);
}
