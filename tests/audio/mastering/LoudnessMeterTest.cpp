/*
 * Feeds synthetic signals with known levels to the loudness meter and compares its readings with
 * published EBU test cases and with values that follow from the signal. Whole-signal tests go
 * through one helper that prepares a meter, processes the signal in blocks and returns the final
 * snapshot. Tests of window filling and sliding readings drive the meter themselves, because they
 * must read it between blocks. A meter has to be prepared before it processes, and flushed last
 * where the final samples' true peak matters.
 */
#include "MasteringTestSignals.h"

#include "audio/mastering/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
// As a level in decibels this corresponds to an amplitude of exactly zero.
constexpr double silence = -std::numeric_limits<double>::infinity();

/** Measures a whole signal in blocks, as the engine and the file measurement do. */
MeterSnapshot measure (const juce::AudioBuffer<float>& signal, double sampleRate = 48000.0, int meterChannels = 2,
                       bool flush = false, int blockSize = 1024)
{
    LoudnessMeter meter;
    meter.prepare (sampleRate, meterChannels);

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        meter.process (signal, start, blockSize);

    // Only the true-peak cases ask for this; the loudness cases are read without it.
    if (flush)
        meter.flush();

    return meter.getResult();
}

// The segments are pairs of seconds and level in dBFS. The expected value is a mean of power, not
// of decibels: in Case5 40 s at -26 and 20.1 s at -20 average to a power of about 0.00502, which
// is -23. In Case3 the ungated mean is about -24.2, which puts the relative gate near -34.2 and
// drops the parts at -36.
struct LoudnessCase
{
    const char* name;
    std::vector<Segment> segments;
    double integrated; // LUFS
};

// EBU Tech 3341, cases 1 to 5: 1 kHz stereo sines at the levels the document gives.
const LoudnessCase tech3341Integrated[] = {
    { "Case1_Minus23", { { 20.0, -23.0 } }, -23.0 },
    { "Case2_Minus33", { { 20.0, -33.0 } }, -33.0 },
    { "Case3_RelativeGate", { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }, -23.0 },
    { "Case4_BothGates",
      { { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } },
      -23.0 },
    { "Case5_Steps", { { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } }, -23.0 },
};

// The range is the distance between the quiet and loud levels that pass the gates. In Case4 the
// parts at -50 lie more than 20 LU below the mean of about -26.7, so they drop out, and -35 to -20
// leaves 15.
struct RangeCase
{
    const char* name;
    std::vector<Segment> segments;
    double range; // LU
};

// EBU Tech 3342, cases 1 to 4.
const RangeCase tech3342[] = {
    { "Case1_Ten", { { 20.0, -20.0 }, { 20.0, -30.0 } }, 10.0 },
    { "Case2_Five", { { 20.0, -20.0 }, { 20.0, -15.0 } }, 5.0 },
    { "Case3_Twenty", { { 20.0, -40.0 }, { 20.0, -20.0 } }, 20.0 },
    { "Case4_Fifteen", { { 20.0, -50.0 }, { 20.0, -35.0 }, { 20.0, -20.0 }, { 20.0, -35.0 }, { 20.0, -50.0 } }, 15.0 },
};

struct TruePeakCase
{
    const char* name;
    double fraction; // of the sample rate
    double peak; // linear
    // The phase decides how far the samples miss the peak. At a quarter of the rate and 45
    // degrees, a sine of peak 0.5 is sampled at about 0.354 in magnitude, so a plain sample peak
    // would read near -9 dB instead of -6.
    double phaseDegrees;
    double truePeakDb;
};

// EBU Tech 3341, cases 15 to 19: sines at fs/4, fs/6 and fs/8 whose peaks fall between samples.
const TruePeakCase tech3341TruePeak[] = {
    { "Case15_QuarterRate", 0.25, 0.5, 0.0, -6.0 },       { "Case16_QuarterRate45", 0.25, 0.5, 45.0, -6.0 },
    { "Case17_SixthRate60", 1.0 / 6.0, 0.5, 60.0, -6.0 }, { "Case18_EighthRate67", 0.125, 0.5, 67.5, -6.0 },
    { "Case19_OverFullScale", 0.25, 1.41, 45.0, 3.0 },
};
} // namespace

class Tech3341Integrated : public ::testing::TestWithParam<LoudnessCase>
{
};

TEST_P (Tech3341Integrated, ReadsTheDocumentedLoudness)
{
    const auto& c = GetParam();
    const auto r = measure (steppedSine (c.segments));
    EXPECT_NEAR (r.integratedLufs, c.integrated, 0.1);
}

INSTANTIATE_TEST_SUITE_P (LoudnessMeter, Tech3341Integrated, ::testing::ValuesIn (tech3341Integrated),
                          [] (const auto& info) { return std::string (info.param.name); });

class Tech3342Range : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P (Tech3342Range, ReadsTheDocumentedLoudnessRange)
{
    const auto& c = GetParam();
    const auto r = measure (steppedSine (c.segments));
    EXPECT_NEAR (r.loudnessRange, c.range, 0.1);
}

INSTANTIATE_TEST_SUITE_P (LoudnessMeter, Tech3342Range, ::testing::ValuesIn (tech3342),
                          [] (const auto& info) { return std::string (info.param.name); });

class Tech3341TruePeak : public ::testing::TestWithParam<TruePeakCase>
{
};

TEST_P (Tech3341TruePeak, ReadsTheDocumentedTruePeak)
{
    const auto& c = GetParam();
    // The steady tone is the test signal: a fade-in keeps the onset from ringing.
    auto signal = sineAtFraction (c.fraction, c.peak, c.phaseDegrees, 1.0);
    // 960 samples are 20 ms at 48 kHz, which leaves most of the second at full level.
    signal.applyGainRamp (0, 960, 0.0f, 1.0f);
    const auto r = measure (signal, 48000.0, 2, true);
    // The tolerance also covers the rounded table values: 0.5 is -6.02 dB and 1.41 is 2.98 dB.
    EXPECT_NEAR (r.truePeakDb, c.truePeakDb, 0.2);
}

INSTANTIATE_TEST_SUITE_P (LoudnessMeter, Tech3341TruePeak, ::testing::ValuesIn (tech3341TruePeak),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (LoudnessMeter, SineAtMinus20ReadsMinus20InStereoAndMinus23InMono)
{
    const auto stereo = measure (steppedSine ({ { 5.0, -20.0 } }));
    EXPECT_NEAR (stereo.momentaryLufs, -20.0, 0.1);
    EXPECT_NEAR (stereo.shortTermLufs, -20.0, 0.1);
    EXPECT_NEAR (stereo.integratedLufs, -20.0, 0.1);

    // Loudness adds the power of the channels, so one channel instead of two equal ones reads 10
    // log10(2), about 3 dB, lower.
    const auto mono = measure (steppedSine ({ { 5.0, -20.0 } }, 1), 48000.0, 1);
    EXPECT_NEAR (mono.momentaryLufs, -23.0, 0.1);
    EXPECT_NEAR (mono.shortTermLufs, -23.0, 0.1);
    EXPECT_NEAR (mono.integratedLufs, -23.0, 0.1);
    // With one channel there is nothing to compare, and the meter reports full correlation.
    EXPECT_FLOAT_EQ (mono.correlation, 1.0f);
}

TEST (LoudnessMeter, ShortTermStaysAtMinus23WhileTheLevelAlternates)
{
    // Tech 3341 case 9: 1.34 s at -20 dBFS and 1.66 s at -30 dBFS, five times.
    LoudnessMeter meter;
    // One period lasts 1.34 + 1.66 = 3 s, the length of the short-term window. Wherever the window
    // starts, it holds 1.34 s of the loud and 1.66 s of the quiet level, a mean power of about
    // 0.00502 or -23.
    meter.prepare (48000.0, 2);
    const auto signal = steppedSine ({ { 1.34, -20.0 },
                                       { 1.66, -30.0 },
                                       { 1.34, -20.0 },
                                       { 1.66, -30.0 },
                                       { 1.34, -20.0 },
                                       { 1.66, -30.0 },
                                       { 1.34, -20.0 },
                                       { 1.66, -30.0 },
                                       { 1.34, -20.0 },
                                       { 1.66, -30.0 } });
    const auto hop = 4800;

    for (int start = 0; start < signal.getNumSamples(); start += hop)
    {
        meter.process (signal, start, hop);

        // Readings count from the first hop after the 3 s window has filled.
        if (start + hop > 3 * 48000)
        {
            ASSERT_NEAR (meter.getResult().shortTermLufs, -23.0, 0.1) << "at sample " << start + hop;
        }
    }
}

TEST (LoudnessMeter, MomentaryStaysAtMinus23WhileTheLevelAlternates)
{
    // Tech 3341 case 12: 0.18 s at -20 dBFS and 0.22 s at -30 dBFS, repeated.
    LoudnessMeter meter;
    meter.prepare (48000.0, 2);
    juce::AudioBuffer<float> signal (2, 48000 * 5);
    for (int i = 0; i < signal.getNumSamples(); ++i)
    {
        // The loud part lasts 8640 samples, or 0.18 s, of each 19200. That is 180 whole cycles of
        // the tone, so the level changes at a zero crossing and adds no click.
        const auto inPeriod = i % 19200;
        const auto amplitude = std::pow (10.0, (inPeriod < 8640 ? -20.0 : -30.0) / 20.0);
        const auto v = (float) (amplitude * std::sin (2.0 * std::numbers::pi * 1000.0 * i / 48000.0));
        signal.setSample (0, i, v);
        signal.setSample (1, i, v);
    }

    // Reading after each 100 ms hop is what makes the period boundaries reachable; the first one
    // checked is sample 57600.
    const auto hop = 4800;
    for (int start = 0; start < signal.getNumSamples(); start += hop)
    {
        meter.process (signal, start, hop);

        // Every 400 ms window holds one period; windows on a period boundary line up exactly.
        if (start + hop >= 48000 && (start + hop) % 19200 == 0)
        {
            ASSERT_NEAR (meter.getResult().momentaryLufs, -23.0, 0.1) << "at sample " << start + hop;
        }
    }
}

TEST (LoudnessMeter, MaximumMomentaryFindsTheLoudestBurst)
{
    // In the manner of Tech 3341 case 13: bursts of 0.4 s at several levels between silences.
    const auto r = measure (steppedSine ({ { 1.0, silence },
                                           { 0.4, -30.0 },
                                           { 1.0, silence },
                                           { 0.4, -20.0 },
                                           { 1.0, silence },
                                           { 0.4, -26.0 },
                                           { 1.0, silence } }));
    EXPECT_NEAR (r.maxMomentaryLufs, -20.0, 0.1);
    // The loudest burst starts after 1.0 + 0.4 + 1.0 s and exactly fills one 400 ms window, so the
    // reported time is the start of that window, not its end.
    EXPECT_NEAR (r.maxMomentarySeconds, 2.4, 0.01);
}

TEST (LoudnessMeter, LoudnessReadsSilentUntilItsWindowIsFull)
{
    LoudnessMeter meter;
    meter.prepare (48000.0, 2);
    const auto signal = steppedSine ({ { 4.0, -20.0 } });

    // This is 300 ms, one hop short of the momentary window. Until a window is full the reading is
    // exactly -100, the value that stands for silence.
    meter.process (signal, 0, 19200 - 4800);
    EXPECT_EQ (meter.getResult().momentaryLufs, -100.0f);
    EXPECT_EQ (meter.getResult().integratedLufs, -100.0f);

    // The missing 100 ms complete the first 400 ms window, while the 3 s window is still far from
    // full.
    meter.process (signal, 19200 - 4800, 4800);
    EXPECT_NEAR (meter.getResult().momentaryLufs, -20.0, 0.1);
    EXPECT_EQ (meter.getResult().shortTermLufs, -100.0f);
    EXPECT_EQ (meter.getResult().loudnessRange, 0.0f);

    // Brings the total to 144000 samples, exactly the 3 s that the short-term window needs.
    meter.process (signal, 19200, 144000 - 19200);
    EXPECT_NEAR (meter.getResult().shortTermLufs, -20.0, 0.1);
}

TEST (LoudnessMeter, InvertedRightChannelReadsCorrelationMinusOne)
{
    auto signal = steppedSine ({ { 1.0, -12.0 } });
    // With the right channel the exact negative of the left, the normalised product of the two is
    // -1 at any level.
    signal.applyGain (1, 0, signal.getNumSamples(), -1.0f);
    EXPECT_NEAR (measure (signal).correlation, -1.0, 1.0e-6);
    EXPECT_NEAR (measure (steppedSine ({ { 1.0, -12.0 } })).correlation, 1.0, 1.0e-6);
}

TEST (LoudnessMeter, FlushCountsTheOvershootOfTheLastSamples)
{
    // A full-scale square wave of a few samples per half period: the interpolated
    // wave overshoots between the samples.
    LoudnessMeter meter;
    meter.prepare (48000.0, 1);
    std::vector<float> square;
    for (int i = 0; i < 12; ++i)
        square.push_back (i % 6 < 3 ? 1.0f : -1.0f);
    const float* channel[] = { square.data() };

    meter.process (channel, 1, (int) square.size());
    const auto before = meter.getResult().truePeakDb;
    meter.flush();

    EXPECT_EQ (meter.getResult().samplePeakDb, 0.0f);
    EXPECT_GT (meter.getResult().truePeakDb, 0.5f);
    // Flushing may raise the peak but must never lower it. Equality is allowed because an earlier
    // overshoot may already be the largest.
    EXPECT_GE (meter.getResult().truePeakDb, before);
}

TEST (LoudnessMeter, SampleRatesOutsideItsRangeAreMeasuredAtTheLimits)
{
    LoudnessMeter meter;
    meter.prepare (7000.0, 2);
    EXPECT_EQ (meter.getSampleRate(), 8000.0);
    meter.prepare (500000.0, 2);
    EXPECT_EQ (meter.getSampleRate(), 384000.0);
    // NaN has no nearer limit, so it falls back to 48000 instead of being clamped. Three channels
    // are reduced to two.
    meter.prepare (std::numeric_limits<double>::quiet_NaN(), 3);
    EXPECT_EQ (meter.getSampleRate(), 48000.0);
    EXPECT_EQ (meter.getNumChannels(), 2);
}

TEST (LoudnessMeter, NonFiniteSamplesAreMeasuredAsSilenceAndCounted)
{
    LoudnessMeter meter;
    meter.prepare (48000.0, 2);
    std::vector<float> left (4800, 0.1f), right (4800, 0.1f);
    left[10] = std::numeric_limits<float>::quiet_NaN();
    right[20] = std::numeric_limits<float>::infinity();
    const float* channels[] = { left.data(), right.data() };
    meter.process (channels, 2, 4800);
    // The count runs over both channels: one NaN on the left and one infinity on the right.
    EXPECT_EQ (meter.getResult().nonFiniteSamples, 2u);
    // The peak stays at 0.1, which is -20 dB; an infinity let through would have taken it over.
    EXPECT_NEAR (meter.getResult().samplePeakDb, -20.0, 0.01);
}
