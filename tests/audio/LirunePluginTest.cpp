#include "InstrumentTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr int robot = 5; // formant scales of 1

struct LirunePluginTest : public ::testing::Test, public InstrumentFixture
{
    juce::ReferenceCountedObjectPtr<LirunePlugin> voice = create<LirunePlugin>();

    void set (const char* id, float value) { setParameter (*voice, id, value); }

    /** A plain, steady voice: no vibrato, no breath, unscaled formants. */
    void makePlain()
    {
        voice->voiceType = robot;
        set ("vibrato", 0.0f);
        set ("breathiness", 0.0f);
    }
};

struct Vowel
{
    const char* name;
    float f1, f2, f3;
};
}

TEST_F (LirunePluginTest, NamesItselfAndMakesItsFourteenParameters)
{
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (voice->getPluginType(), "kalvo_lirune");
    EXPECT_EQ (voice->getName(), "Lirune");
    EXPECT_EQ (voice->getSelectableDescription(), "Lirune Formant Voice Synth");
    EXPECT_TRUE (voice->isSynth());

    const char* order[] = { "breathiness",        "vibrato",    "vibratoRate", "formantShift", "phonemeSpeed",
                            "consonantSharpness", "vowelBlend", "ampAttack",   "ampDecay",     "ampSustain",
                            "ampRelease",         "chorusMix",  "reverbMix",   "masterLevel" };
    ASSERT_EQ (voice->getNumAutomatableParameters(), 14);

    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (voice->getAutomatableParameter (i)->paramID, order[i]);

    engine::stocktest::expectParameters (
        *voice, { { "vibratoRate", 0.1f, 12, 5 }, { "formantShift", -1, 1, 0 }, { "ampAttack", 0.001f, 5, 0.01f } });
    EXPECT_EQ (voice->getLyricStateText (0), "la la la");
    EXPECT_EQ (voice->getNumSyllablesInState (0), 3);
}

TEST_F (LirunePluginTest, NoteSingsAtItsFundamental)
{
    makePlain();

    for (int note : { 45, 57, 64, 72 })
    {
        voice->reset();
        auto out = renderPlugin (*voice, 0.6, { noteOn (0.0, note) });
        EXPECT_NEAR (frequencyOf (out, 0.2, 0.35, noteHz (note)), noteHz (note), noteHz (note) * 0.002)
            << "note " << note;
    }
}

// Breath noise only: the spectrum is the formant filters' own response. The peaks of the
// summed filters lie within 4 % of the table's frequencies (the neighbouring bands pull a
// little); the windows around them are ±10 %.
TEST_F (LirunePluginTest, SungVowelsShowTheirFormantsWhereThePhonemeTablePutsThem)
{
    makePlain();
    set ("breathiness", 1.0f);
    const Vowel vowels[] = {
        { "aa", 730, 1090, 2440 }, { "iy", 270, 2290, 3010 }, { "uw", 300, 870, 2240 }, { "eh", 530, 1840, 2480 }
    };

    for (const auto& v : vowels)
    {
        voice->setLyricStateText (0, juce::String ("[") + v.name + "]");
        voice->reset();
        auto out = renderPlugin (*voice, 2.0, { noteOn (0.0, 48) });
        const auto spectrum = averagedSpectrum (out, 0.3, 2.0);

        for (float f : { v.f1, v.f2, v.f3 })
            EXPECT_NEAR (peakFrequency (spectrum, f * 0.9, f * 1.1), f, f * 0.04) << v.name << " formant " << f;
    }
}

// Voiced: the loudest harmonic near the first formant is the one nearest to it (harmonics 98 Hz apart).
TEST_F (LirunePluginTest, VoicedVowelPeaksAtTheHarmonicNearestItsFirstFormant)
{
    makePlain();
    voice->setLyricStateText (0, "[aa]");
    auto out = renderPlugin (*voice, 1.5, { noteOn (0.0, 43) }); // 98 Hz
    const auto spectrum = averagedSpectrum (out, 0.3, 1.5);
    EXPECT_NEAR (peakFrequency (spectrum, 500, 950), 730.0, 98.0 / 2 + 6.0);
}

TEST_F (LirunePluginTest, ShiftAndVoiceTypeScaleTheFormants)
{
    struct Case
    {
        int voiceType;
        float shift;
        float expectedF2;
    };
    const Case cases[] = { { robot, 0.5f, 1090.0f * std::sqrt (2.0f) },
                           { 3, 0.0f, 1090.0f * 0.90f }, // Bass
                           { 7, 0.0f, 1090.0f }, // out of range sings as Robot
                           { -2, 0.0f, 1090.0f * 1.08f } }; // and as Soprano below

    voice->setLyricStateText (0, "[aa]");
    set ("breathiness", 1.0f);

    for (const auto& c : cases)
    {
        voice->reset();
        voice->voiceType = c.voiceType;
        set ("formantShift", c.shift);
        auto out = renderPlugin (*voice, 1.5, { noteOn (0.0, 48) });
        const auto spectrum = averagedSpectrum (out, 0.3, 1.5);
        EXPECT_NEAR (peakFrequency (spectrum, c.expectedF2 * 0.9, c.expectedF2 * 1.1), c.expectedF2,
                     c.expectedF2 * 0.04)
            << c.voiceType << " " << c.shift;
    }
}

TEST_F (LirunePluginTest, EachNoteSingsTheNextSyllableAndWrapsAround)
{
    makePlain();
    set ("breathiness", 1.0f);
    voice->setLyricStateText (0, "[aa] [iy] [uw]");
    const float expectedF2[] = { 1090, 2290, 870, 1090 };
    std::vector<TimedMessage> midi;

    for (int n = 0; n < 4; ++n)
    {
        midi.push_back (noteOn (1.0 * n, 48));
        midi.push_back (noteOff (1.0 * n + 0.8, 48));
    }

    auto out = renderPlugin (*voice, 4.0, midi);

    for (int n = 0; n < 4; ++n)
    {
        const auto spectrum = averagedSpectrum (out, 1.0 * n + 0.3, 1.0 * n + 0.8);
        EXPECT_NEAR (peakFrequency (spectrum, 750, 2600), expectedF2[n], expectedF2[n] * 0.05) << "note " << n;
    }

    EXPECT_EQ (voice->getSyllableCounter(), 4);
}

TEST_F (LirunePluginTest, ConsonantLastsItsShareOfTheSyllableBeforeTheVowel)
{
    makePlain();
    voice->setLyricStateText (0, "sa"); // "s" weighs 0.6, "aa" 1.0: 0.3 x 0.375 = 0.1125 s of "s"
    auto out = renderPlugin (*voice, 0.3, { noteOn (0.0, 69) });
    const double f0 = 440.0;

    // Voicing: harmonics against the frequencies halfway between them, over 10 ms.
    auto voicing = [&] (double t)
    {
        double harmonics = 0.0, between = 0.0;

        for (int k = 1; k <= 8; ++k)
        {
            harmonics += amplitudeOf (out, 0, t, 0.01, k * f0);
            between += amplitudeOf (out, 0, t, 0.01, (k + 0.5) * f0);
        }

        return harmonics / juce::jmax (between, 1.0e-9);
    };

    double onset = 0.0;

    for (double t = 0.02; t < 0.2 && onset == 0.0; t += 0.0025)
        if (voicing (t) > 5.0)
            onset = t;

    EXPECT_LT (voicing (0.05), 3.0); // breath noise only
    EXPECT_GT (voicing (0.2), 10.0); // the vowel
    // The first voiced window ends after the switch, and starts within 15 ms of it: the noise
    // share glides down by 0.002 of the way a sample, so the pulse comes through within ~10 ms.
    EXPECT_GT (onset + 0.01, 0.1125);
    EXPECT_LT (onset, 0.1125 + 0.015);
}

TEST_F (LirunePluginTest, AmplitudeEnvelopeFollowsItsStageTimes)
{
    makePlain();
    voice->setLyricStateText (0, "[aa]"); // the neutral formants: nothing glides
    set ("ampAttack", 0.2f);
    set ("ampDecay", 0.2f);
    set ("ampSustain", 0.5f);
    set ("ampRelease", 0.4f);
    auto out = renderPlugin (*voice, 1.2, { noteOn (0.0, 57), noteOff (0.8, 57) });

    const float sustain = engine::audiotest::rms (out, 0, samplesAt (0.5), samplesAt (0.2));
    auto levelAround = [&] (double t)
    { return engine::audiotest::rms (out, 0, samplesAt (t - 0.01), samplesAt (0.02)) / sustain * 0.5f; };

    EXPECT_NEAR (levelAround (0.1), 0.5f, 0.05f);
    EXPECT_NEAR (levelAround (0.25), 0.75f, 0.05f);
    EXPECT_NEAR (levelAround (0.9), 0.25f, 0.05f);
    EXPECT_EQ (peakBetween (out, 1.01, 1.2), 0.0f);
    EXPECT_EQ (voice->getNumActiveVoices(), 0);
}

TEST_F (LirunePluginTest, DefaultVoiceStaysBelowFullScaleFiniteAndEndsInSilence)
{
    auto chord = renderPlugin (*voice, 1.5,
                               { noteOn (0.0, 48), noteOn (0.0, 55), noteOn (0.0, 60), noteOn (0.0, 64),
                                 noteOff (0.6, 48), noteOff (0.6, 55), noteOff (0.6, 60), noteOff (0.6, 64) });
    auto high = renderPlugin (*voice, 1.0, { noteOn (0.0, 84), noteOff (0.5, 84) });

    for (const auto* out : { &chord, &high })
    {
        EXPECT_TRUE (allFinite (*out));
        EXPECT_GT (peakOf (*out), 0.02f);
        EXPECT_LT (peakOf (*out), 1.0f);
    }

    EXPECT_EQ (peakBetween (chord, 0.91, 1.5), 0.0f);
    EXPECT_EQ (voice->getNumActiveVoices(), 0);
}

TEST_F (LirunePluginTest, SeventeenthNoteStealsAVoiceWithoutAClick)
{
    makePlain();
    voice->setLyricStateText (0, "[aa]");
    std::vector<TimedMessage> midi;

    for (int i = 0; i < 16; ++i)
        midi.push_back (noteOn (0.01 * i, 48 + i, 0.3f));

    midi.push_back (noteOn (0.5, 47, 0.3f));
    auto out = renderPlugin (*voice, 0.8, midi);

    EXPECT_EQ (voice->getNumActiveVoices(), 16);
    EXPECT_LT (peakOf (out), 1.0f);
    EXPECT_GT (amplitudeOf (out, 0, 0.6, 0.2, noteHz (47)), amplitudeOf (out, 0, 0.6, 0.2, noteHz (48)) * 4.0);
    EXPECT_LE (largestStepBetween (out, 0.495, 0.52), largestStepBetween (out, 0.3, 0.49) * 1.1f);
}

TEST_F (LirunePluginTest, RestruckKeyGlidesToItsNewVelocity)
{
    makePlain();
    voice->setLyricStateText (0, "[aa]");

    // Struck again where the voice is at its loudest, ten times louder: a jump there would click.
    auto alone = renderPlugin (*voice, 0.4, { noteOn (0.0, 57, 0.1f) });
    int loudest = samplesAt (0.3);

    for (int i = samplesAt (0.3); i < samplesAt (0.31); ++i)
        if (std::abs (alone.getSample (0, i)) > std::abs (alone.getSample (0, loudest)))
            loudest = i;

    voice->reset();
    const double restrike = loudest / sampleRate;
    auto out = renderPlugin (*voice, 0.5, { noteOn (0.0, 57, 0.1f), noteOn (restrike, 57, 1.0f) });

    EXPECT_EQ (voice->getNumActiveVoices(), 1);
    EXPECT_LT (largestStepBetween (out, restrike - 0.005, restrike + 0.005), largestStepBetween (out, 0.4, 0.5) * 1.5f);
}

//==============================================================================
TEST_F (LirunePluginTest, LyricStatesAddDuplicateAndRemove)
{
    EXPECT_EQ (voice->addLyricState(), 2);
    voice->setLyricStateText (1, "oh");
    voice->setActiveLyricState (1);
    set ("breathiness", 0.6f);
    EXPECT_EQ (voice->duplicateLyricState(), 3); // the copy carries the active state's settings
    EXPECT_EQ (voice->getLyricStateText (2), "oh");
    EXPECT_FLOAT_EQ (voice->getLyricStateVoiceSettings (2).breathiness, 0.6f);

    while (voice->addLyricState() < 16)
    {
    }

    EXPECT_EQ (voice->addLyricState(), 16);
    EXPECT_EQ (voice->duplicateLyricState(), 16);

    voice->setActiveLyricState (2);
    voice->removeLyricState (0);
    EXPECT_EQ (voice->getNumLyricStates(), 15);
    EXPECT_EQ (voice->getLyricStateText (0), "oh");
    EXPECT_EQ (voice->getLyricStateText (15), "");

    while (voice->getNumLyricStates() > 3)
        voice->removeLyricState (voice->getNumLyricStates() - 1);

    voice->setActiveLyricState (2);
    voice->removeLyricState (2);
    EXPECT_EQ (voice->getActiveLyricState(), 1); // the active one went: the new last
    voice->removeLyricState (1);
    voice->removeLyricState (0);
    EXPECT_EQ (voice->getNumLyricStates(), 1); // the last one stays
    voice->removeLyricState (5);
    voice->setActiveLyricState (3);
    EXPECT_EQ (voice->getActiveLyricState(), 0);
}

TEST_F (LirunePluginTest, SelectingTheActiveStateRestartsTheSyllablesAndKeepsUnsavedVoiceEdits)
{
    renderPlugin (*voice, 0.2, { noteOn (0.0, 60), noteOn (0.05, 62) });
    EXPECT_EQ (voice->getSyllableCounter(), 2);

    set ("vibrato", 0.9f); // not yet stored in the state
    voice->setActiveLyricState (0);
    EXPECT_EQ (voice->getSyllableCounter(), 0);
    EXPECT_FLOAT_EQ (voice->getAutomatableParameterByID ("vibrato")->getCurrentValue(), 0.9f);
    renderPlugin (*voice, 0.05, {});
    EXPECT_FLOAT_EQ (voice->vibrato.load(), 0.9f) << "the next block plays the edit";

    // Stored when another state is selected, and back with it.
    voice->addLyricState();
    voice->setActiveLyricState (1);
    voice->setActiveLyricState (0);
    EXPECT_FLOAT_EQ (voice->getLyricStateVoiceSettings (0).vibrato, 0.9f);
}

TEST_F (LirunePluginTest, RemovingAStateKeepsSingingTheActiveLyric)
{
    // Four states told apart by their number of syllables: the voices sing the
    // active state's list.
    const juce::StringArray texts { "la", "la la", "la la la", "la la la la" };

    struct Case
    {
        int active, removed;
        int sungSyllables; // of the state active afterwards
    };
    const Case cases[] = {
        { 2, 0, 3 }, // before the active one: the index follows its state
        { 2, 3, 3 }, // after it: nothing moves
        { 2, 2, 4 }, // the active one: the state that takes its place
        { 3, 3, 3 }, // the active last one: the new last
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.active) + " active, " + juce::String (c.removed) + " removed");
        while (voice->getNumLyricStates() < 4)
            voice->addLyricState();
        for (int i = 0; i < 4; ++i)
            voice->setLyricStateText (i, texts[i]);
        voice->setActiveLyricState (c.active);

        voice->removeLyricState (c.removed);
        EXPECT_EQ (voice->getNumSyllablesInState (voice->getActiveLyricState()), c.sungSyllables);
        EXPECT_EQ ((int) voice->getCurrentSyllables()->size(), c.sungSyllables);
    }
}

TEST_F (LirunePluginTest, SwitchingStatesStoresAndAppliesVoiceSettings)
{
    voice->addLyricState();
    set ("formantShift", 0.4f);
    voice->voiceType = 3;
    voice->setActiveLyricState (1); // state 1 took the settings at its creation
    set ("formantShift", -0.2f);
    voice->setActiveLyricState (0);

    EXPECT_FLOAT_EQ (voice->getLyricStateVoiceSettings (0).formantShift, 0.4f);
    EXPECT_FLOAT_EQ (voice->getLyricStateVoiceSettings (1).formantShift, -0.2f);
    EXPECT_FLOAT_EQ (voice->getAutomatableParameterByID ("formantShift")->getCurrentValue(), 0.4f);
    EXPECT_EQ (voice->voiceType.load(), 3);
}

// The clock thread switches states while the message thread compiles a long lyric: the
// switch takes no lock, so it returns while the compile still runs (it waited for the
// whole compile before). A loaded machine may hold this thread up until the compile has
// ended, which tells nothing: then it tries again.
TEST_F (LirunePluginTest, StateSwitchDoesNotWaitForALyricToCompile)
{
    voice->addLyricState();
    juce::StringArray words;

    for (int i = 0; i < 60000; ++i)
        words.add ("\"lalala\" world*2 [s > aa]");

    const auto longLyric = words.joinIntoString (" ");
    constexpr int maxAttempts = 5;
    bool switchedDuringACompile = false;
    int wanted = 0;

    for (int attempt = 0; attempt < maxAttempts && ! switchedDuringACompile; ++attempt)
    {
        wanted = 1 - attempt % 2;
        std::atomic<bool> started { false }, compiled { false };
        std::thread editor (
            [&]
            {
                started = true;
                voice->setLyricStateText (0, longLyric);
                compiled = true;
            });

        while (! started)
            std::this_thread::yield();

        const auto compiledBefore = compiled.load();
        voice->setActiveLyricState (wanted);
        switchedDuringACompile = ! compiledBefore && ! compiled.load();
        editor.join();
    }

    EXPECT_TRUE (switchedDuringACompile) << "every switch returned only after the compile, in " << maxAttempts
                                         << " tries";
    EXPECT_EQ (voice->getActiveLyricState(), wanted);
    EXPECT_EQ (voice->getNumSyllablesInState (0), 60000 * 6);
}

TEST_F (LirunePluginTest, PatchRoundTripKeepsSettingsAndStates)
{
    voice->setLyricStateText (0, "do re mi");
    voice->addLyricState();
    voice->setLyricStateText (1, "[aa>ow]");
    voice->setActiveLyricState (1);
    set ("vibratoRate", 7.5f);
    set ("masterLevel", 0.45f);
    voice->voiceType = 2;
    voice->chorusEnabled = true;
    voice->reverbDamping = 0.25f;
    voice->outputTrim = 0.5f;
    const auto saved = voice->toValueTree();

    auto restored = create<LirunePlugin>();
    restored->fromValueTree (saved);
    EXPECT_TRUE (restored->toValueTree().isEquivalentTo (saved)) << restored->toValueTree().toXmlString();
    EXPECT_EQ (restored->getActiveLyricState(), 1);
    EXPECT_EQ (restored->getNumSyllablesInState (0), 3);
    EXPECT_FLOAT_EQ (restored->getAutomatableParameterByID ("vibratoRate")->getCurrentValue(), 7.5f);
}

TEST_F (LirunePluginTest, RestoringFewerStatesKeepsTheOtherSlotsInactive)
{
    juce::ValueTree patch (LirunePlugin::patchType);
    patch.setProperty ("numLyricStates", 3, nullptr);
    juce::ValueTree states ("LyricStates");

    for (int i : { 0, 1, 9, 2 }) // the fourth child lies beyond the count
    {
        juce::ValueTree s ("State");
        s.setProperty ("index", i == 9 ? 99 : i, nullptr); // and one index is out of range
        s.setProperty ("text", "ah", nullptr);
        states.appendChild (s, nullptr);
    }

    patch.appendChild (states, nullptr);

    for (int i = 0; i < 4; ++i)
        voice->addLyricState();

    voice->setLyricStateText (3, "kept");
    voice->fromValueTree (patch);
    EXPECT_EQ (voice->getNumLyricStates(), 3);
    EXPECT_EQ (voice->getLyricStateText (1), "ah");
    EXPECT_EQ (voice->getLyricStateText (2), ""); // the child for slot 2 came fourth

    EXPECT_EQ (voice->addLyricState(), 4); // slot 3 was inactive; adding clears it
    EXPECT_FLOAT_EQ (voice->outputTrim.load(), LirunePlugin::defaultOutputTrim); // no trim saved
}

TEST_F (LirunePluginTest, PreviewRendersTheRequestedLengthWithTheLiveLyric)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 12000);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 13000);

    auto preview = voice->renderPreview (48000.0, 0.51, midi);
    EXPECT_EQ (preview.getNumChannels(), 2);
    EXPECT_EQ (preview.getNumSamples(), 24480);
    EXPECT_GT (preview.getMagnitude (0, 0, 12000), 0.02f);
    EXPECT_GT (preview.getMagnitude (0, 13000, 11000), 0.02f);
    EXPECT_TRUE (allFinite (preview));
    EXPECT_EQ (voice->getSyllableCounter(), 0) << "the live voices' place in the lyric is theirs";

    // Live play halfway through the lyric: the preview still starts at its first
    // syllable, and the live voices go on where they were.
    voice->setLyricStateText (0, "ka la mi");
    const auto fromStart = voice->renderPreview (48000.0, 0.51, midi);
    renderPlugin (*voice, 0.2, { noteOn (0.0, 60), noteOn (0.05, 62) });
    ASSERT_EQ (voice->getSyllableCounter(), 2);
    const auto midway = voice->renderPreview (48000.0, 0.51, midi);
    EXPECT_EQ (voice->getSyllableCounter(), 2);
    for (int i = 0; i < fromStart.getNumSamples(); i += 97)
        ASSERT_EQ (fromStart.getSample (0, i), midway.getSample (0, i)) << i;
}

TEST_F (LirunePluginTest, APreviewAskedToStopLeavesTheRestSilentFromTheNextChunk)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    const auto whole = voice->renderPreview (48000.0, 1.0, midi);
    ASSERT_GT (whole.getMagnitude (0, 40000, 8000), 0.02f) << "the note sings to the end";

    // Asked before each chunk of 512 frames: told to stop at the fifth, four chunks are rendered.
    int asked = 0;
    const auto stopped = voice->renderPreview (48000.0, 1.0, midi, [&asked] { return ++asked > 4; });
    EXPECT_EQ (asked, 5) << "nothing more is rendered, or asked, once it stops";
    EXPECT_EQ (stopped.getNumSamples(), whole.getNumSamples());
    for (int i = 0; i < 4 * 512; i += 61)
        ASSERT_EQ (stopped.getSample (0, i), whole.getSample (0, i)) << i;
    EXPECT_EQ (stopped.getMagnitude (4 * 512, stopped.getNumSamples() - 4 * 512), 0.0f);
}
