/*
 * Renders the wavetable synth offline and compares measured pitch, level, spectrum and
 * sample-to-sample steps with values worked out in the tests. Other tests cover the parameter
 * list, parameter smoothing and patches saved to and loaded from value trees. Sound settings go in
 * as parameters through set or straight into the synth's fields, then timed notes are handed to
 * renderPlugin. Tests that render several cases on one synth reset it in between, since held notes
 * would otherwise sound on into the next case.
 */
#include "InstrumentTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
struct TaboraPluginTest : public ::testing::Test, public InstrumentFixture
{
    juce::ReferenceCountedObjectPtr<TaboraPlugin> synth = create<TaboraPlugin>();

    // Goes through the automatable parameter, whose value reaches the synth's field by way of the
    // smoothing done block by block. A direct write to a field such as filterType skips that.
    void set (const char* id, float value) { setParameter (*synth, id, value); }
};

/** Signed sine coefficient of harmonic k of a stored frame. */
double harmonicOfFrame (const WavetableCategory::Frame& frame, int k)
{
    // Correlates the frame with k sine cycles. A sine of amplitude a sums to a x frameLength / 2,
    // and the factor 2 / frameLength turns that back into a. The sign is kept because blended
    // frames can partly cancel.
    double sum = 0.0;

    for (int j = 0; j < WavetableCategory::frameLength; ++j)
        sum +=
            frame[(size_t) j] * std::sin (juce::MathConstants<double>::twoPi * k * j / WavetableCategory::frameLength);

    return 2.0 * sum / WavetableCategory::frameLength;
}
}

TEST_F (TaboraPluginTest, NamesItselfAndMakesItsSixteenParameters)
{
    ASSERT_NE (synth, nullptr);
    EXPECT_EQ (synth->getPluginType(), "kalvo_tabora");
    EXPECT_EQ (synth->getName(), "Tabora");
    EXPECT_EQ (synth->getSelectableDescription(), "Tabora Wavetable Synth");
    EXPECT_TRUE (synth->isSynth());
    EXPECT_FALSE (synth->takesAudioInput());

    // Both index and ID are pinned, so a parameter inserted in the middle fails here even if no ID
    // changes.
    const char* order[] = { "osc1Morph", "osc2Morph", "osc1Level",  "osc2Level",  "osc1Detune",      "osc2Detune",
                            "osc1Pan",   "osc2Pan",   "filterFreq", "filterReso", "filterEnvAmount", "lfoRate",
                            "lfoDepth",  "chorusMix", "reverbMix",  "masterLevel" };
    ASSERT_EQ (synth->getNumAutomatableParameters(), 16);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (synth->getAutomatableParameter (i)->paramID, order[i]);

    engine::stocktest::expectParameters (*synth, { { "osc2Morph", 0, 1, 0.5f },
                                                   { "osc1Pan", -1, 1, 0 },
                                                   { "filterFreq", 20, 20000, 8000 },
                                                   { "lfoRate", 0.01f, 50, 2 },
                                                   { "masterLevel", 0, 1, 0.7f } });
    // The range is skewed: half travel gives 1000 Hz, where a linear range from 20 to 20000 would
    // give 10010.
    EXPECT_NEAR (synth->getAutomatableParameterByID ("filterFreq")->getValueRange().convertFrom0to1 (0.5f), 1000.0f,
                 1.0f);
}

TEST_F (TaboraPluginTest, NoteSoundsAtItsFundamentalAndBendsTwentyFourSemitones)
{
    struct Case
    {
        int note;
        int pitchWheel;
        double expectedHz;
    };
    // The wheel rests at 8192 and ends at 16383, one step short of a full 8192 up. The last case
    // therefore expects 24 semitones less 24/8192 of a semitone, about 439.93 Hz instead of 440.
    const Case cases[] = { { 45, 8192, noteHz (45) },
                           { 60, 8192, noteHz (60) },
                           { 69, 8192, 440.0 },
                           { 84, 8192, noteHz (84) },
                           { 45, 16383, noteHz (45 + 24) * std::pow (2.0, -24.0 / 12.0 / 8192.0) } };

    for (const auto& c : cases)
    {
        synth->reset();
        // The wheel message comes before the note at the same time, so the note starts already
        // bent.
        auto out = renderPlugin (*synth, 0.5,
                                 { { 0.0, juce::MidiMessage::pitchWheel (1, c.pitchWheel) }, noteOn (0.0, c.note) });
        EXPECT_NEAR (frequencyOf (out, 0.2, 0.25, c.expectedHz), c.expectedHz, c.expectedHz * 0.002)
            << "note " << c.note;
    }
}

TEST_F (TaboraPluginTest, AmplitudeEnvelopeIsLinearWithItsStageTimes)
{
    synth->filterType = 0;
    // Decay and release times are those of a fall through the full level, so a shorter fall takes
    // less time. From 1 to 0.5 the decay needs 0.1 s and ends at 0.3 s; from 0.5 the release needs
    // 0.2 s and ends at 1.0 s.
    synth->ampAttack = 0.2f;
    synth->ampDecay = 0.2f;
    synth->ampSustain = 0.5f;
    synth->ampRelease = 0.4f;
    auto out = renderPlugin (*synth, 1.2, { noteOn (0.0, 69), noteOff (0.8, 69) });

    // Full level: velocity 1 x master 0.7 x trim 0.32 x the centre pan's cos 45°, a sine's RMS.
    const float full = 0.7f * 0.32f * std::sqrt (0.5f) / std::sqrt (2.0f);
    EXPECT_NEAR (rmsAround (out, 0.1) / full, 0.5f, 0.03f); // halfway up the attack
    EXPECT_NEAR (rmsAround (out, 0.25) / full, 0.75f, 0.03f); // the decay falls a full level in 0.2 s
    EXPECT_NEAR (rmsAround (out, 0.6) / full, 0.5f, 0.02f); // sustain
    EXPECT_NEAR (rmsAround (out, 0.9) / full, 0.25f, 0.03f); // from 0.5, a 0.4 s release is half gone after 0.1 s
    EXPECT_EQ (peakBetween (out, 1.01, 1.2), 0.0f); // and silent after 0.2 s
    EXPECT_EQ (synth->getNumActiveVoices(), 0);
}

TEST_F (TaboraPluginTest, DefaultSoundStaysBelowFullScaleFiniteAndEndsInSilence)
{
    auto single = renderPlugin (*synth, 1.5, { noteOn (0.0, 60), noteOff (0.5, 60) });
    auto chord = renderPlugin (*synth, 1.5,
                               { noteOn (0.0, 48), noteOn (0.0, 55), noteOn (0.0, 60), noteOn (0.0, 64),
                                 noteOff (0.5, 48), noteOff (0.5, 55), noteOff (0.5, 60), noteOff (0.5, 64) });

    for (const auto* out : { &single, &chord })
    {
        EXPECT_TRUE (allFinite (*out));
        // The lower bound keeps a silent render from passing the finite and full-scale checks.
        EXPECT_GT (peakOf (*out), 0.05f);
        EXPECT_LT (peakOf (*out), 1.0f);
        // The release starts at 0.5 s and is over by 0.8 s, so the window from 0.9 s must hold
        // exact zeros.
        EXPECT_EQ (peakBetween (*out, 0.9, 1.5), 0.0f); // 0.3 s release
    }

    // Only oscillator 1, unpanned, without chorus: both sides alike.
    for (int i = 0; i < single.getNumSamples(); ++i)
        ASSERT_EQ (single.getSample (0, i), single.getSample (1, i)) << i;

    EXPECT_EQ (synth->getNumActiveVoices(), 0);
}

TEST_F (TaboraPluginTest, SeventeenthNoteStealsAVoiceWithoutAClick)
{
    synth->filterType = 0;
    std::vector<TimedMessage> midi;

    // Starts 10 ms apart make note 60 clearly the oldest, and the low velocity keeps sixteen
    // voices together under full scale.
    for (int i = 0; i < 16; ++i)
        midi.push_back (noteOn (0.01 * i, 60 + i, 0.25f)); // 261..493 Hz

    // Note 57 is not among the held notes 60 to 75, so energy at its pitch can be told from
    // theirs.
    midi.push_back (noteOn (0.5, 57, 0.25f)); // takes the oldest voice, note 60
    auto out = renderPlugin (*synth, 0.8, midi);

    EXPECT_EQ (synth->getNumActiveVoices(), 16);
    EXPECT_GT (amplitudeOf (out, 0, 0.6, 0.2, noteHz (57)), 0.01);
    EXPECT_LT (amplitudeOf (out, 0, 0.6, 0.2, noteHz (60)), 0.002); // the stolen note is gone
    EXPECT_LT (peakOf (out), 1.0f);

    // All sixteen notes are in by 0.15 s, so this window gives the normal largest step of the mix.
    // The steal at 0.5 s may exceed it by 5 percent at most; a voice cut off at once would show up
    // as a larger jump.
    const float steady = largestStepBetween (out, 0.3, 0.49);
    EXPECT_LE (largestStepBetween (out, 0.495, 0.52), steady * 1.05f);
}

TEST_F (TaboraPluginTest, RestruckKeyGlidesToItsNewVelocity)
{
    synth->filterType = 0;
    // Struck again near a crest of its sine, ten times louder: a jump there would be a click. The
    // attack back to full level from the sustain of 0.8 makes the slope up to 1.25 times the steady one.
    const double crest = 0.3 + 0.25 / 440.0;
    // 0.3 s holds 132 whole cycles of 440 Hz, so a quarter cycle more lands by the crest. The
    // slope there is near zero, which makes a jump in level easy to see.
    auto out = renderPlugin (*synth, 0.5, { noteOn (0.0, 69, 0.1f), noteOn (crest, 69, 1.0f) });

    EXPECT_EQ (synth->getNumActiveVoices(), 1);
    // The steady window lies after the second strike, at the louder level. The limit of 1.5 leaves
    // some room above the expected 1.25.
    EXPECT_LT (largestStepBetween (out, crest - 0.005, crest + 0.005), largestStepBetween (out, 0.35, 0.45) * 1.5f);
}

TEST_F (TaboraPluginTest, WavetablePositionMorphsTheSpectrumBetweenFrames)
{
    synth->filterType = 0;
    const auto& basic = WavetableBank::get().getCategory (0); // Sine, Triangle, Saw, Square, Pulse
    const int note = 57;
    const double f0 = noteHz (note);

    double gain = 0.0; // output amplitude of a table amplitude of 1, from the sine

    // Morph 0 has to stay first: that pass measures gain, and the later passes divide by it.
    for (float morph : { 0.0f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.9f, 1.0f })
    {
        synth->reset();
        set ("osc1Morph", morph);
        auto out = renderPlugin (*synth, 0.6, { noteOn (0.0, note) });

        const float position = morph * 4.0f;
        // Five frames leave four gaps. Morph 0.375 gives position 1.5, half Triangle and half Saw.
        // Morph 1 gives position 4, and the cap at 3 makes it frame 3 with a blend of 1, so f + 1
        // stays on the last frame.
        const int f = juce::jmin (3, (int) position);
        const double blend = position - (float) f;
        auto expected = [&] (int k)
        {
            // The signed coefficients are blended before the absolute value is taken. Adding
            // magnitudes would come out too high where two frames hold a harmonic with opposite
            // signs.
            return std::abs ((1.0 - blend) * harmonicOfFrame (basic.frames[(size_t) f], k)
                             + blend * harmonicOfFrame (basic.frames[(size_t) f + 1], k));
        };

        // The measuring window starts at 0.2 s, which gives the attack and the morph smoothing
        // time to settle.
        if (morph == 0.0f)
            gain = amplitudeOf (out, 0, 0.2, 0.4, f0);

        for (int k = 1; k <= 5; ++k)
            EXPECT_NEAR (amplitudeOf (out, 0, 0.2, 0.4, f0 * k) / gain, expected (k), 0.01)
                << "morph " << morph << ", harmonic " << k;
    }
}

// The copies' mean is one signal the oscillator's pan places: centred, both sides carry it alike.
TEST_F (TaboraPluginTest, DetunedUnisonCopiesPlayAsOneCentredSignal)
{
    synth->filterType = 0;
    synth->osc1Unison = 4;
    set ("osc1Morph", 0.5f); // saw

    auto render = [this] (float detune)
    {
        // Starting over before each render lets the outputs be compared sample by sample with the
        // one without detune.
        synth->reset();
        set ("osc1Detune", detune);
        return renderPlugin (*synth, 0.8, { noteOn (0.0, 57) });
    };
    const auto unDetuned = render (0.0f);

    for (float detune : { 0.3f, 1.0f })
    {
        const auto out = render (detune);
        double mid = 0.0, side = 0.0, change = 0.0;

        for (int i = samplesAt (0.2); i < out.getNumSamples(); ++i)
        {
            const double l = out.getSample (0, i), r = out.getSample (1, i);
            // The sum of the channels holds what they share and the difference what sets them
            // apart, so a centred signal leaves side near zero.
            mid += (l + r) * (l + r);
            side += (l - r) * (l - r);
            change += std::pow (l - unDetuned.getSample (0, i), 2.0);
        }

        EXPECT_LT (std::sqrt (side / mid), 1.0e-6) << "detune " << detune;
        // Guards against a detune that does nothing, which would pass the centring check. With
        // both sides alike, mid is four times the left channel's energy, so 0.1 here means a
        // change of more than 20 percent of its RMS.
        EXPECT_GT (std::sqrt (change / mid), 0.1) << "detune " << detune << ": the copies do beat";
    }
}

TEST_F (TaboraPluginTest, SmoothedParameterReachesItsStepByThirtyFivePercentABlock)
{
    set ("masterLevel", 0.0f);
    // Forty blocks shrink the starting level by 0.65^40, to a few hundred-millionths, so the next
    // step starts from practically zero.
    renderPlugin (*synth, 40.0 * blockSize / sampleRate);
    ASSERT_LT (synth->masterLevel.load(), 1.0e-6f);

    set ("masterLevel", 1.0f);

    for (int n = 1; n <= 3; ++n)
    {
        // Blocks are applied by hand to read the field after each one. A block covers 35 percent
        // of the distance left, so the values run 0.35, 0.5775, 0.7254.
        engine::PluginRenderContext rc;
        juce::AudioBuffer<float> block (2, blockSize);
        rc.destBuffer = &block;
        rc.bufferNumSamples = blockSize;
        synth->applyToBuffer (rc);
        EXPECT_NEAR (synth->masterLevel.load(), 1.0f - std::pow (0.65f, (float) n), 1.0e-4f) << n;
    }
}

TEST_F (TaboraPluginTest, PatchRoundTripKeepsEverySettingExactly)
{
    juce::Random random (7);
    auto original = synth->toValueTree();

    // Every key moved off its default, within what the editor offers.
    for (int i = 0; i < original.getNumProperties(); ++i)
    {
        const auto key = original.getPropertyName (i);
        const auto value = original[key];

        if (value.isBool())
            original.setProperty (key, ! (bool) value, nullptr);
        else if (value.isInt())
            original.setProperty (key, key.toString().endsWith ("Unison") ? 3 : 1, nullptr);
        else
            original.setProperty (key, (double) (float) juce::jlimit (0.0, 1.0, (double) value * 0.5 + 0.125),
                                  nullptr); // settings are floats
    }

    // The formula above would have cut 8000 Hz down to 1, below the filter's range. 1234.5 is
    // inside it and exact as a float.
    original.setProperty ("filterFreq", 1234.5, nullptr);
    synth->fromValueTree (original);
    EXPECT_TRUE (synth->toValueTree().isEquivalentTo (original));

    // A fresh synth shows that the tree alone carries the patch, not something left over in the
    // first one.
    auto restored = create<TaboraPlugin>();
    restored->fromValueTree (synth->toValueTree());
    EXPECT_TRUE (restored->toValueTree().isEquivalentTo (original));
    EXPECT_FLOAT_EQ (restored->getAutomatableParameterByID ("filterFreq")->getCurrentValue(), 1234.5f);
}

TEST_F (TaboraPluginTest, PatchWithoutTrimKeepsTheSynthsOwnGain)
{
    juce::ValueTree patch (TaboraPlugin::patchType);
    patch.setProperty ("masterLevel", 0.5, nullptr);
    // Moved off the default first, to show that loading a patch without a trim writes
    // defaultOutputTrim over it.
    synth->outputTrim = 0.9f;
    synth->fromValueTree (patch);
    EXPECT_FLOAT_EQ (synth->outputTrim.load(), TaboraPlugin::defaultOutputTrim);
    EXPECT_FLOAT_EQ (synth->masterLevel.load(), 0.5f);
}

TEST_F (TaboraPluginTest, MissingOrDamagedKeysReadAsDefaultsAndLeaveTheirParameters)
{
    // The patch has no reverbMix. Loading sets the synth's field to 0.3 but leaves the parameter
    // at 0.9, so the two differ afterwards.
    set ("reverbMix", 0.9f);
    juce::ValueTree patch (TaboraPlugin::patchType);
    // A NaN cutoff reads as the default of 8000 Hz, and 1.0e12, far beyond an int's range, must
    // come out as 4 unison copies.
    patch.setProperty ("filterFreq", std::numeric_limits<double>::quiet_NaN(), nullptr);
    patch.setProperty ("osc1Unison", 1.0e12, nullptr);
    synth->fromValueTree (patch);

    EXPECT_FLOAT_EQ (synth->reverbMix.load(), 0.3f);
    EXPECT_FLOAT_EQ (synth->getAutomatableParameterByID ("reverbMix")->getCurrentValue(), 0.9f);
    EXPECT_FLOAT_EQ (synth->filterFreq.load(), 8000.0f);
    EXPECT_EQ (synth->osc1Unison.load(), 4);
}
