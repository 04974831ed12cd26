/*
 * Plays generated signals through a freshly created MasteringEngine and compares what comes out
 * with what went in. Each test edits the state that only() returns, then either calls process()
 * for samples aligned with the input or toneGainDb() for the gain of one frequency in decibels.
 * Level measurements start well into the signal, so filters and envelopes have settled by then.
 * Neutral settings are checked sample by sample instead, some of them for exact equality.
 */
#include "MasteringTestSignals.h"

#include "audio/mastering/MasteringEngine.h"

#include <gtest/gtest.h>

// Each module measured on test signals through the engine, with that module
// alone switched on (the Maximizer too off, so nothing limits).
using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
// Has to stay equal to the 48000 default of the signal helpers: channelAmplitude() takes no rate,
// so changing this value alone would make it look for the wrong frequency.
constexpr double rate = 48000.0;

// Clears every switch first, because the default state already has several modules on. All other
// settings keep their defaults, so a test must set or neutralise what its module would otherwise
// add.
MasteringState only (int module)
{
    auto s = initDefaultState();
    s.enabled.fill (false);
    s.enabled[(size_t) module] = true;
    return s;
}

/** The signal through a prepared engine; the result is moved back by the latency. */
juce::AudioBuffer<float> process (const MasteringState& s, const juce::AudioBuffer<float>& input)
{
    // A new engine for each call, so no filter memory or envelope carries over from an earlier
    // measurement.
    auto engine = MasteringEngine::create();
    engine->prepare ({ rate, 512, 2, 0 }, s);
    const auto latency = engine->getLatencySamples();
    // The extra length is silence that pushes the delayed end of the signal out of the engine.
    // Without it the last latency samples would be missing from the result.
    juce::AudioBuffer<float> b (2, input.getNumSamples() + latency);
    // A new AudioBuffer holds uninitialised memory, and the copy below does not cover the tail.
    b.clear();
    for (int c = 0; c < 2; ++c)
        b.copyFrom (c, 0, input, c, 0, input.getNumSamples());

    // Blocks never exceed the 512 samples given to prepare(). The last one may be shorter: 48000
    // samples with no latency make 93 full blocks and one of 384.
    for (int start = 0; start < b.getNumSamples(); start += 512)
    {
        float* ch[] = { b.getWritePointer (0, start), b.getWritePointer (1, start) };
        engine->process (ch, 2, std::min (512, b.getNumSamples() - start));
    }

    // Skipping the first latency samples puts output sample i opposite input sample i, which the
    // sample-by-sample comparisons depend on.
    juce::AudioBuffer<float> out (2, input.getNumSamples());
    for (int c = 0; c < 2; ++c)
        out.copyFrom (c, 0, b, c, latency, input.getNumSamples());
    return out;
}

double toneGainDb (const MasteringState& s, double hz, double levelDb = -20.0)
{
    // One second of tone, of which only the second half is measured. Input and output go through
    // the same measurement, so an error common to both cancels in the ratio.
    const auto in = steppedSine ({ { 1.0, levelDb } }, 2, rate, hz);
    const auto out = process (s, in);
    return gainDb (channelAmplitude (out, 0, hz, 24000, 48000), channelAmplitude (in, 0, hz, 24000, 48000));
}
} // namespace

//==============================================================================
TEST (MasteringEqModule, BandsBoostAndCutByTheirGainAtTheirFrequency)
{
    struct Case
    {
        int type;
        float frequency, gain, q;
        double probeHz, expectedDb, toleranceDb;
    };

    // Bells are probed at their centre, where the full gain applies, and one a decade below, where
    // nothing may remain. Shelves are probed far inside their plateau. A pass filter with Q 0.7071
    // has exactly that gain at its corner: 20 log10 (0.7071) = -3.01 dB.
    const Case cases[] = {
        { EQBand::bell, 1000.0f, 6.0f, 1.0f, 1000.0, 6.0, 0.05 },
        { EQBand::bell, 3000.0f, -9.0f, 2.0f, 3000.0, -9.0, 0.05 },
        { EQBand::bell, 3000.0f, -9.0f, 2.0f, 300.0, 0.0, 0.1 },
        { EQBand::lowShelf, 200.0f, 6.0f, 0.7f, 30.0, 6.0, 0.3 },
        { EQBand::highShelf, 4000.0f, -6.0f, 0.7f, 16000.0, -6.0, 0.3 },
        { EQBand::highPass, 200.0f, 12.0f, 0.70710677f, 200.0, -3.01, 0.05 }, // gain has no effect
        { EQBand::lowPass, 2000.0f, 0.0f, 0.70710677f, 2000.0, -3.01, 0.05 },
        { EQBand::lowPass, 2000.0f, 0.0f, 0.70710677f, 100.0, 0.0, 0.01 },
    };

    for (const auto& c : cases)
    {
        // The other bands are switched off so that band 3 alone shapes the tone. The fields left
        // out of its initialiser keep their defaults.
        auto s = only (eqModule);
        for (auto& b : s.eq)
            b.enabled = false;
        s.eq[3] = { c.frequency, c.gain, c.q, c.type, EQBand::stereo, true };
        EXPECT_NEAR (toneGainDb (s, c.probeHz), c.expectedDb, c.toleranceDb)
            << "type " << c.type << " at " << c.probeHz << " Hz";
    }
}

TEST (MasteringEqModule, AFlatBellPassesAudioUntouched)
{
    // The default state has six bands on, all at 0 dB. The comparison is exact, so a flat band may
    // not even add rounding noise.
    auto s = only (eqModule);
    const auto in = programMaterial (0.5);
    const auto out = process (s, in);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), in.getSample (c, i));
}

TEST (MasteringEqModule, DynamicBandCutsByItsRangeWellAboveItsThresholdAndNotBelow)
{
    auto s = only (eqModule);
    // The static gain is 0 dB, so any change measured comes from the dynamic part, with a range of
    // -6 dB and a threshold of -30 dB.
    s.eq[3] = { 1000.0f, 0.0f, 1.0f, EQBand::bell, EQBand::stereo, true, -6.0f, -30.0f, 5.0f, 200.0f };

    EXPECT_NEAR (toneGainDb (s, 1000.0, -6.0), -6.0, 0.3); // 24 dB above the threshold
    EXPECT_NEAR (toneGainDb (s, 1000.0, -45.0), 0.0, 0.05); // below it
}

TEST (MasteringEqModule, MidBandLeavesTheSideAloneAndSideBandTheMid)
{
    // Mid and side share one frequency, so only the mid/side routing can tell them apart. A band
    // working on left and right would move both amplitudes.
    const auto in = midSide (1000.0, 0.1f, 1000.0, 0.05f, 1.0);

    auto mid = only (eqModule);
    mid.eq[3] = { 1000.0f, 6.0f, 1.0f, EQBand::bell, EQBand::mid, true };
    auto out = process (mid, in);
    EXPECT_NEAR (gainDb (midAmplitude (out, 1000.0, 24000, 48000), 0.1), 6.0, 0.05);
    EXPECT_NEAR (gainDb (sideAmplitude (out, 1000.0, 24000, 48000), 0.05), 0.0, 0.01);

    // The same band on the side: now 0.05 should about double while the mid keeps its 0.1.
    auto side = only (eqModule);
    side.eq[3] = { 1000.0f, 6.0f, 1.0f, EQBand::bell, EQBand::side, true };
    out = process (side, in);
    EXPECT_NEAR (gainDb (midAmplitude (out, 1000.0, 24000, 48000), 0.1), 0.0, 0.01);
    EXPECT_NEAR (gainDb (sideAmplitude (out, 1000.0, 24000, 48000), 0.05), 6.0, 0.05);
}

//==============================================================================
TEST (MasteringCleanModule, CutsAResonanceByTheMaximumCutAndLeavesNoiseAlone)
{
    auto s = only (cleanModule);
    s.cleanAmount = 1.0f;
    s.cleanMaxCutDb = 4.0f;
    // These limits are repeated in the formula for f2 below, where 60 is 12000 / 200. Change them
    // together, or the tone leaves the band centre.
    s.cleanLowHz = 200.0f;
    s.cleanHighHz = 12000.0f;

    // A sine on band 2's centre with nothing in its neighbours.
    const auto f2 = 200.0 * std::pow (60.0, 2.0 / 7.0);
    // f2 is about 644 Hz. With the amount at 1, the lone tone is expected to receive the whole 4
    // dB that cleanMaxCutDb allows.
    EXPECT_NEAR (toneGainDb (s, f2, -12.0), -4.0, 0.3);

    // The fixed seed makes the noise the same on each run. It has no band standing out from its
    // neighbours, so its level has to stay within 2 per cent, about 0.17 dB, over the last second.
    juce::AudioBuffer<float> noise (2, 96000);
    juce::Random random (3);
    for (int i = 0; i < noise.getNumSamples(); ++i)
    {
        noise.setSample (0, i, random.nextFloat() - 0.5f);
        noise.setSample (1, i, noise.getSample (0, i));
    }
    const auto out = process (s, noise);
    EXPECT_NEAR (out.getRMSLevel (0, 48000, 48000) / noise.getRMSLevel (0, 48000, 48000), 1.0, 0.02);

    // An amount of 0 must disable the cut even though the maximum is still 4 dB.
    s.cleanAmount = 0.0f;
    EXPECT_NEAR (toneGainDb (s, f2, -12.0), 0.0, 0.01);
}

//==============================================================================
TEST (MasteringBassModule, NeutralSettingsPassAudioUnchangedAndTheWeightIsALowShelf)
{
    // Unlike the flat EQ, this path is allowed a small rounding error, hence the tolerance instead
    // of equality.
    auto s = only (bassModule);
    const auto in = programMaterial (0.5);
    const auto out = process (s, in);
    for (int i = 0; i < in.getNumSamples(); ++i)
        ASSERT_NEAR (out.getSample (0, i), in.getSample (0, i), 1.0e-5f) << i;

    // The shelf reaches its full 6 dB at 25 Hz, half of that at 110 Hz and nothing at 3 kHz.
    s.bassWeightDb = 6.0f;
    EXPECT_NEAR (toneGainDb (s, 25.0), 6.0, 0.4);
    EXPECT_NEAR (toneGainDb (s, 110.0), 3.0, 0.3);
    EXPECT_NEAR (toneGainDb (s, 3000.0), 0.0, 0.05);
}

TEST (MasteringBassModule, ASteadyLowToneIsShapedBySustainNotByPunch)
{
    auto s = only (bassModule);
    // Full sustain may lift the tone by about 3 dB at most; the lower bound shows that it does
    // act.
    s.bassSustain = 1.0f;
    const auto sustained = toneGainDb (s, 40.0);
    EXPECT_GT (sustained, 1.5);
    EXPECT_LE (sustained, 3.05);

    // Sustain goes back to 0 so that punch is judged alone. The measured half second contains no
    // onset, so punch should have nothing to raise.
    s.bassSustain = 0.0f;
    s.bassPunch = 1.0f;
    EXPECT_NEAR (toneGainDb (s, 40.0), 0.0, 0.1);
}

//==============================================================================
TEST (MasteringDynamicsModule, GlueReducesASteadyLevelAboveTheThresholdByTheRatio)
{
    struct Case
    {
        float threshold, ratio, knee, range;
        float level; // of a square wave, linear
        double expectedDb;
    };

    const auto overDb = 20.0 * std::log10 (0.5) + 20.0; // 0.5 against -20 dB: 13.98 dB over
    // With ratio 4 a quarter of the excess remains, so 13.98 dB over gives a cut of 0.75 * 13.98 =
    // 10.49 dB. Ratio 1 or range 0 gives none, and range 3 stops the cut at 3 dB. Exactly at the
    // threshold a 6 dB knee counts (0 + 3)^2 / (2 * 6) = 0.75 dB as excess, which makes a cut of
    // 0.56 dB.
    const Case cases[] = {
        { -20.0f, 4.0f, 0.0f, 36.0f, 0.5f, -0.75 * overDb },
        { -20.0f, 1.0f, 0.0f, 36.0f, 0.5f, 0.0 },
        { -20.0f, 4.0f, 0.0f, 0.0f, 0.5f, 0.0 },
        { -20.0f, 4.0f, 0.0f, 3.0f, 0.5f, -3.0 },
        { -6.0206f, 4.0f, 6.0f, 36.0f, 0.5f, -0.75 * 9.0 / 12.0 }, // at the threshold, inside the knee
        { -20.0f, 4.0f, 0.0f, 36.0f, 0.05f, 0.0 }, // below it
    };

    for (const auto& c : cases)
    {
        auto s = only (dynamicsModule);
        s.detectorHighPassHz = 20.0f;
        s.glue = { c.threshold, c.ratio, 1.0f, 50.0f, c.knee, 0.0f, c.range };
        // A square wave has a constant power, so the envelope settles without ripple; at 6 kHz
        // the detector's 20 Hz high pass hardly tilts it.
        const auto out = process (s, squareWave (6000.0, 1.0, c.level));
        // The peak of a square wave is its level, so the magnitude of the last 1000 samples gives
        // the settled gain directly.
        EXPECT_NEAR (gainDb (out.getMagnitude (0, 47000, 1000), c.level), c.expectedDb, 0.1)
            << c.ratio << " " << c.range << " " << c.knee;
    }
}

TEST (MasteringDynamicsModule, TheLouderChannelSetsTheGainOfBoth)
{
    auto s = only (dynamicsModule);
    // Left peaks at -6 dB, far above the threshold of -30 dB, and right at -40 dB, below it. On
    // its own the right channel would not be reduced, so equal gains prove that the two are
    // linked.
    s.glue = { -30.0f, 4.0f, 5.0f, 100.0f, 0.0f, 0.0f, 36.0f };
    juce::AudioBuffer<float> b (2, 48000);
    for (int i = 0; i < 48000; ++i)
    {
        const auto x = (float) std::sin (2.0 * std::numbers::pi * 1000.0 * i / rate);
        b.setSample (0, i, 0.5f * x);
        b.setSample (1, i, 0.01f * x);
    }
    const auto out = process (s, b);
    const auto left = gainDb (channelAmplitude (out, 0, 1000.0, 24000, 48000), 0.5);
    const auto right = gainDb (channelAmplitude (out, 1, 1000.0, 24000, 48000), 0.01);
    EXPECT_LT (left, -6.0);
    EXPECT_NEAR (left, right, 0.05);
}

TEST (MasteringDynamicsModule, GlueDetectorHighPassIgnoresLowBass)
{
    auto s = only (dynamicsModule);
    s.glue = { -30.0f, 4.0f, 5.0f, 100.0f, 0.0f, 0.0f, 36.0f };
    // The 50 Hz tone lies a decade below the detector's corner. At -6 dB it is far over the
    // threshold, yet it must lose less than 1 dB.
    s.detectorHighPassHz = 500.0f;
    EXPECT_GT (toneGainDb (s, 50.0, -6.0), -1.0);

    s.multiband = true; // the band compressors detect unfiltered
    // Band 0 gets the glue's own settings while the glue still ignores the tone, so a loss beyond
    // 10 dB has to come from the band compressor.
    s.dynamicsBands[0] = s.glue;
    EXPECT_LT (toneGainDb (s, 50.0, -6.0), -10.0);
}

// With ratio 1 no band asks for a gain change, which leaves the splitting and summing of the bands
// to be measured. Only the magnitude is checked, so a phase shift is allowed.
TEST (MasteringDynamicsModule, NeutralMultibandKeepsAFlatMagnitude)
{
    auto s = only (dynamicsModule);
    s.multiband = true;
    for (auto& b : s.dynamicsBands)
        b = { -20.0f, 1.0f, 30.0f, 180.0f, 6.0f, 0.0f, 1.0f };

    for (double hz : { 40.0, 100.0, 400.0, 1000.0, 3000.0, 8000.0, 15000.0 })
        EXPECT_NEAR (toneGainDb (s, hz), 0.0, 0.02) << hz;
}

//==============================================================================
TEST (MasteringImagerModule, WidthsScaleTheSideOfTheirBand)
{
    // Mid and side use different frequencies here, and the side frequency selects the band under
    // test.
    const auto lowSide = midSide (1000.0, 0.1f, 40.0, 0.1f, 1.0);
    const auto highSide = midSide (1000.0, 0.1f, 5000.0, 0.1f, 1.0);

    auto s = only (imagerModule);
    s.imagerWidth = { 0.0f, 0.0f, 0.0f, 0.0f };
    auto out = process (s, highSide);
    EXPECT_LT (sideAmplitude (out, 5000.0, 24000, 48000), 0.001);
    EXPECT_NEAR (midAmplitude (out, 1000.0, 24000, 48000), 0.1, 0.001);

    // Width 2 doubles the side, 20 log10 (2) = 6.02 dB, in the first band only. The 5 kHz side
    // falls in a band of width 1 and must keep its level.
    s.imagerWidth = { 2.0f, 1.0f, 1.0f, 1.0f };
    out = process (s, lowSide);
    EXPECT_NEAR (gainDb (sideAmplitude (out, 40.0, 24000, 48000), 0.1), 6.02, 0.1);
    out = process (s, highSide);
    EXPECT_NEAR (gainDb (sideAmplitude (out, 5000.0, 24000, 48000), 0.1), 0.0, 0.05);

    // With all widths at 1 the output must equal the input exactly, not just closely.
    s.imagerWidth = { 1.0f, 1.0f, 1.0f, 1.0f };
    out = process (s, highSide);
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (out.getSample (0, i), highSide.getSample (0, i)) << i;
}

TEST (MasteringImagerModule, MonoStaysMonoWhateverTheWidths)
{
    auto s = only (imagerModule);
    s.imagerWidth = { 0.0f, 2.0f, 0.5f, 1.7f };
    auto mono = programMaterial (0.5);
    // programMaterial() gives the channels different hats and pad levels, so the left is copied
    // over the right to get a side of zero, which no width can scale into anything else.
    mono.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());
    const auto monoOut = process (s, mono);
    for (int i = 0; i < monoOut.getNumSamples(); ++i)
        ASSERT_NEAR (monoOut.getSample (0, i), monoOut.getSample (1, i), 1.0e-6f) << i;
}

//==============================================================================
TEST (MasteringColorModule, MixZeroGivesTheDelayedInputAndDriveSaturates)
{
    auto s = only (colorModule);
    s.colorMix = 0.0f;
    EXPECT_NEAR (toneGainDb (s, 1000.0, -6.0), 0.0, 0.01);

    s.colorMix = 1.0f;
    // Only the 1 kHz fundamental is measured. The harmonics that saturation adds do not count
    // towards the gain.
    s.colorDriveDb = 12.0f;
    EXPECT_LT (toneGainDb (s, 1000.0, -3.0), -1.0); // the normalised curve compresses loud signals
    EXPECT_NEAR (toneGainDb (s, 1000.0, -50.0), 0.0, 0.05); // and leaves quiet ones
}

TEST (MasteringColorModule, TheClipperLimitsAtMinusItsDrive)
{
    auto s = only (colorModule);
    // Mix 0 takes the saturation out, so the clipper alone shapes the full-scale sine. A drive of
    // 6 dB puts the limit at -6 dB, about 0.50; the bounds of 0.45 and 0.56 leave room for some
    // overshoot.
    s.colorMix = 0.0f;
    s.clipEnabled = true;
    s.clipDriveDb = 6.0f;
    const auto out = process (s, steppedSine ({ { 1.0, 0.0 } }));
    EXPECT_LT (out.getMagnitude (0, 24000, 24000), 0.56f);
    EXPECT_GT (out.getMagnitude (0, 24000, 24000), 0.45f);
}
