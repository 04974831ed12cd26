/*
 * Sends test signals through a mastering engine in which the maximizer is the one enabled module,
 * then checks true peak, reported gain reduction, delay and stereo linking. maximize() does the
 * work for all the tests: it sets up the state, prepares the engine, processes the signal in place
 * in blocks of up to 512 samples and meters each block right after it. The Result it returns joins
 * the loudness meter's figures, the deepest gain reduction seen, the processed audio and the
 * latency needed to line that audio up with its input. The parameterized test runs a table of
 * signals at two quality settings; the other tests look at single properties with signals of their
 * own.
 */
#include "MasteringTestSignals.h"

#include "audio/mastering/LoudnessMeter.h"
#include "audio/mastering/MasteringEngine.h"

#include <gtest/gtest.h>

using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
constexpr double rate = 48000.0;

struct Result
{
    MeterSnapshot meters;
    juce::AudioBuffer<float> output;
    int latency = 0;
};

Result maximize (const juce::AudioBuffer<float>& input, float driveDb, float ceilingDb, int quality,
                 float releaseMs = 150.0f, float link = 1.0f)
{
    auto s = initDefaultState();
    // With every other module off, a change in the output comes from the maximizer's path alone.
    s.enabled.fill (false);
    s.enabled[maximizerModule] = true;
    s.maximizerDriveDb = driveDb;
    s.ceilingDb = ceilingDb;
    s.maximizerReleaseMs = releaseMs;
    s.stereoLink = link;

    auto engine = MasteringEngine::create();
    engine->prepare ({ rate, 512, 2, quality }, s);

    Result r;
    // Read after prepare(), which receives the rate and quality, because the buffer length below
    // depends on it.
    r.latency = engine->getLatencySamples();
    // Longer than the input by the latency, so that the delayed end of the signal still comes out;
    // the added part stays silent.
    r.output.setSize (2, input.getNumSamples() + r.latency);
    r.output.clear();
    for (int c = 0; c < 2; ++c)
        r.output.copyFrom (c, 0, input, c, 0, input.getNumSamples());

    LoudnessMeter meter;
    meter.prepare (rate, 2);

    for (int start = 0; start < r.output.getNumSamples(); start += 512)
    {
        // The last block is usually shorter than 512, as the input length plus the latency need
        // not be a multiple of it.
        const auto n = std::min (512, r.output.getNumSamples() - start);
        float* ch[] = { r.output.getWritePointer (0, start), r.output.getWritePointer (1, start) };
        engine->process (ch, 2, n);
        // Reduction counts downwards from 0 dB, so the minimum over the blocks is the deepest one.
        // The engine's snapshot is read after each block, as a later block may show less.
        r.meters.moduleGainDb[maximizerModule] =
            std::min (r.meters.moduleGainDb[maximizerModule], engine->getMeterSnapshot().moduleGainDb[maximizerModule]);
        meter.process (r.output, start, n);
    }

    meter.flush();
    // getResult() overwrites the whole snapshot, so the collected gains are put by first and
    // restored afterwards.
    const auto gain = r.meters.moduleGainDb;
    r.meters = meter.getResult();
    r.meters.moduleGainDb = gain;
    return r;
}

struct Case
{
    const char* name;
    // A function rather than a buffer: the table holds no audio, and each signal is built when its
    // test runs.
    juce::AudioBuffer<float> (*signal)();
    float driveDb, ceilingDb;
};

juce::AudioBuffer<float> squareLow() { return squareWave (100.0, 2.0); }
juce::AudioBuffer<float> squareMid() { return squareWave (1000.0, 2.0); }
juce::AudioBuffer<float> squareHigh() { return squareWave (7000.0, 2.0); }
// Sampled at 45 degrees, a sine at a quarter of the rate gives samples of about 0.707 of its peak,
// so the true peak lies 3 dB above what the samples show.
juce::AudioBuffer<float> quarterRateAt45() { return sineAtFraction (0.25, 1.0, 45.0, 2.0); }
juce::AudioBuffer<float> nearNyquist() { return sineAtFraction (0.45, 1.0, 30.0, 2.0); }
juce::AudioBuffer<float> program() { return programMaterial (6.0); }

juce::AudioBuffer<float> spikes()
{
    juce::AudioBuffer<float> b (2, 96000);
    b.clear();
    // A step of 4801 is no multiple of 512, so the spikes fall at different places in the blocks.
    // The last one starts at 92219, which leaves room for the write at i + 1.
    for (int i = 1000; i < b.getNumSamples(); i += 4801)
    {
        b.setSample (0, i, 1.0f);
        b.setSample (1, i, -1.0f);
        b.setSample (0, i + 1, -1.0f);
    }
    return b;
}

juce::AudioBuffer<float> noiseBursts()
{
    juce::AudioBuffer<float> b (2, 96000);
    juce::Random random (11);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        // 2400 samples are 50 ms: one loud stretch, then two at 0.05, about 26 dB lower, so the
        // gain has to fall and recover again and again.
        const auto burst = (i / 2400) % 3 == 0 ? 1.0f : 0.05f;
        b.setSample (0, i, burst * (random.nextFloat() * 2.0f - 1.0f));
        b.setSample (1, i, burst * (random.nextFloat() * 2.0f - 1.0f));
    }
    return b;
}

const Case cases[] = {
    { "FullScaleSquare100Hz", squareLow, 12.0f, -1.0f },
    { "FullScaleSquare1kHz", squareMid, 12.0f, -1.0f },
    { "FullScaleSquare7kHz", squareHigh, 6.0f, -0.1f },
    { "InterSamplePeakAtQuarterRate", quarterRateAt45, 6.0f, -1.0f },
    { "InterSamplePeakNearNyquist", nearNyquist, 3.0f, -0.3f },
    { "SingleSampleSpikes", spikes, 12.0f, -1.0f },
    { "NoiseBursts", noiseBursts, 18.0f, -2.0f },
    { "ProgramMaterial", program, 12.0f, -1.0f },
    { "ProgramMaterialHardDrive", program, 24.0f, 0.0f },
    { "ProgramMaterialLowCeiling", program, 6.0f, -6.0f },
};
} // namespace

class MaximizerTruePeak : public ::testing::TestWithParam<std::tuple<Case, int>>
{
};

TEST_P (MaximizerTruePeak, NeverExceedsTheCeilingByMoreThanATenthOfADecibel)
{
    const auto& [c, quality] = GetParam();
    const auto r = maximize (c.signal(), c.driveDb, c.ceilingDb, quality);
    // With a ceiling of -1 dB the reading has to lie above -4 dB and no higher than -0.9 dB.
    EXPECT_LE (r.meters.truePeakDb, c.ceilingDb + 0.1f);
    EXPECT_GT (r.meters.truePeakDb, c.ceilingDb - 3.0f); // it did limit, not merely mute
}

INSTANTIATE_TEST_SUITE_P (Maximizer, MaximizerTruePeak,
                          ::testing::Combine (::testing::ValuesIn (cases), ::testing::Values (0, 1)),
                          [] (const auto& info)
                          {
                              // Yields names such as NoiseBursts_Finalize. Test names have to be
                              // unique and made of letters, digits and underscores, so the names
                              // in the table must keep to that too.
                              return std::string (std::get<0> (info.param).name)
                                     + (std::get<1> (info.param) == 1 ? "_Finalize" : "_Performance");
                          });

TEST (Maximizer, ADrivenSquareWaveSitsUnderTheCeilingAndReportsItsReduction)
{
    const auto r = maximize (squareMid(), 12.0f, -1.0f, 0);
    const auto ceiling = std::pow (10.0f, -1.0f / 20.0f);
    // About 0.891. The window starts 100 ms after the latency, which leaves out the onset, and
    // covers both channels.
    EXPECT_LT (r.output.getMagnitude (0, r.latency + 4800, 48000), ceiling);
    // A square at full scale driven by 12 dB needs about 13 dB of reduction to get down to -1 dB.
    EXPECT_LT (r.meters.moduleGainDb[maximizerModule], -12.0f);
}

TEST (Maximizer, LeavesSignalsBelowTheCeilingUntouchedButDelayed)
{
    const auto input = steppedSine ({ { 1.0, -3.0 } });
    const auto r = maximize (input, 0.0f, -1.0f, 0);

    // Only the oversampling filters touch it (their ripple is far below 0.01 dB).
    for (int i = r.latency + 4800; i < input.getNumSamples(); ++i)
        ASSERT_NEAR (r.output.getSample (0, i), input.getSample (0, i - r.latency), 1.0e-3f) << i;

    EXPECT_EQ (r.meters.moduleGainDb[maximizerModule], 0.0f);
}

TEST (Maximizer, StereoLinkDecidesWhetherAQuietChannelDucksWithALoudOne)
{
    juce::AudioBuffer<float> b (2, 48000);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const auto x = (float) std::sin (2.0 * std::numbers::pi * 500.0 * i / rate);
        b.setSample (0, i, x);
        b.setSample (1, i, 0.1f * x);
    }

    const auto linked = maximize (b, 6.0f, -1.0f, 0, 150.0f, 1.0f);
    const auto free = maximize (b, 6.0f, -1.0f, 0, 150.0f, 0.0f);
    // Measures the right channel from half a second after the latency, once the gain has settled;
    // the window ends 4000 samples before the buffer does.
    const auto right = [] (const Result& r) { return r.output.getMagnitude (1, r.latency + 24000, 20000); };

    // The left channel reaches about 2.0 after the drive and needs a gain near 0.45 to meet 0.891.
    // The same gain takes the right channel from 0.2 to about 0.09.
    EXPECT_LT (right (linked), 0.12f); // ducked with the left channel
    EXPECT_NEAR (right (free), 0.2f, 0.01f); // only driven by 6 dB: it stays under the ceiling
}
