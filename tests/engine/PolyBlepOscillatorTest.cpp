#include "engine/dsp/PolyBlepOscillator.h"
#include "support/AudioMeasurements.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kalvo::engine;

namespace
{
constexpr double rate = 48000.0;

std::vector<float> render (int shape, double hz, int num, float pulseWidth = 0.5f)
{
    PolyBlepOscillator osc;
    osc.setSampleRate (rate);
    osc.setShape (shape);
    std::vector<float> out ((size_t) num);

    for (auto& s : out)
        s = osc.renderSample (hz, pulseWidth);

    return out;
}
}

TEST (PolyBlepOscillator, EveryShapeHasTheRequestedFundamental)
{
    for (int shape : { (int) PolyBlepOscillator::sine, (int) PolyBlepOscillator::square, (int) PolyBlepOscillator::saw,
                       (int) PolyBlepOscillator::triangle })
    {
        const auto out = render (shape, 261.63, 9600);
        EXPECT_NEAR (audiotest::dominantFrequency (out.data(), (int) out.size(), rate, 100.0, 1000.0), 261.63, 0.2)
            << "shape " << shape;
    }
}

TEST (PolyBlepOscillator, SawAliasesFarLessThanANaiveSaw)
{
    // The 6th harmonic of 5 kHz (30 kHz) folds back to 18 kHz at 48 kHz.
    const double hz = 5000.0;
    const auto out = render (PolyBlepOscillator::saw, hz, 4800);
    std::vector<float> naive (out.size());
    double phase = 0.0;

    for (auto& s : naive)
    {
        s = (float) (2.0 * phase - 1.0);
        phase += hz / rate;
        if (phase >= 1.0)
            phase -= 1.0;
    }

    const double blepAlias = audiotest::toneAmplitude (out.data(), (int) out.size(), 18000.0, rate);
    const double naiveAlias = audiotest::toneAmplitude (naive.data(), (int) naive.size(), 18000.0, rate);
    EXPECT_LT (blepAlias, naiveAlias * 0.35);
}

TEST (PolyBlepOscillator, TriangleCornersAreRoundedNotOvershooting)
{
    const auto out = render (PolyBlepOscillator::triangle, 3000.0, 4800);
    float peak = 0.0f;

    for (auto s : out)
        peak = juce::jmax (peak, std::abs (s));

    EXPECT_LE (peak, 1.0f);
    EXPECT_GT (peak, 0.8f);
}

TEST (PolyBlepOscillator, PulseWidthKeepsTheWaveCentred)
{
    const auto out = render (PolyBlepOscillator::square, 100.0, 48000, 0.2f);
    double sum = 0.0;

    for (auto s : out)
        sum += s;

    EXPECT_NEAR (sum / (double) out.size(), 0.0, 0.01);
}

TEST (PolyBlepOscillator, OffIsSilentAndNoiseIsNot)
{
    const auto off = render (PolyBlepOscillator::off, 440.0, 1000);
    const auto noise = render (PolyBlepOscillator::noise, 440.0, 1000);
    float offPeak = 0.0f, noisePeak = 0.0f;

    for (size_t i = 0; i < off.size(); ++i)
    {
        offPeak = juce::jmax (offPeak, std::abs (off[i]));
        noisePeak = juce::jmax (noisePeak, std::abs (noise[i]));
    }

    EXPECT_EQ (offPeak, 0.0f);
    EXPECT_GT (noisePeak, 0.5f);
    EXPECT_LE (noisePeak, 1.0f);
}

// A block of the sine is worked out by rotation rather than a sine per sample: it
// stays within 1e-6 of the exact wave, from block to block, at any frequency and phase.
TEST (PolyBlepOscillator, ABlockOfSineStaysWithinAMillionthOfTheExactWave)
{
    for (double hz : { 20.0, 261.63, 4186.0, 19000.0 })
        for (int blockLength : { 1, 7, 32 })
        {
            PolyBlepOscillator block, exact;
            for (auto* o : { &block, &exact })
            {
                o->setSampleRate (rate);
                o->setShape (PolyBlepOscillator::sine);
                o->reset (0.3);
            }

            float worst = 0.0f;

            for (int done = 0; done < 48000; done += blockLength)
            {
                float out[32] = {};
                block.renderAdding (out, blockLength, hz, 0.5f, 1.0f, 0.0f);

                for (int i = 0; i < blockLength; ++i)
                    worst = juce::jmax (worst, std::abs (out[i] - exact.renderSample (hz, 0.5f)));
            }

            EXPECT_LT (worst, 1.0e-6f) << hz << " Hz in blocks of " << blockLength;
        }
}

// Saw, square and triangle in blocks are worked out in single precision from each
// block's start: they stay within 1e-5 of the per-sample wave, gain ramps included,
// at any frequency up to the highest, pulse width and block length, but for the
// samples beside a step, which may be as far off as a shift of the wave by 1e-7 of
// a cycle makes them (the step's residual changes by 2 in one sample).
TEST (PolyBlepOscillator, BlocksOfTheSteppedShapesStayWithinTheExactWave)
{
    struct Case
    {
        int shape;
        double hz;
        float pulseWidth;
    };
    const Case cases[] = {
        { PolyBlepOscillator::saw, 20.0, 0.5f },         { PolyBlepOscillator::saw, 261.63, 0.5f },
        { PolyBlepOscillator::saw, 7040.0, 0.5f },       { PolyBlepOscillator::saw, 24000.0, 0.5f },
        { PolyBlepOscillator::square, 55.0, 0.5f },      { PolyBlepOscillator::square, 1760.0, 0.2f },
        { PolyBlepOscillator::square, 12000.0, 0.99f },  { PolyBlepOscillator::square, 440.0, 0.01f },
        { PolyBlepOscillator::triangle, 30.0, 0.5f },    { PolyBlepOscillator::triangle, 3000.0, 0.5f },
        { PolyBlepOscillator::triangle, 19000.0, 0.5f }, { PolyBlepOscillator::saw, 0.0, 0.5f },
    };

    for (const auto& c : cases)
        for (int blockLength : { 1, 13, 32, 100 })
        {
            PolyBlepOscillator block, exact;
            for (auto* o : { &block, &exact })
            {
                o->setSampleRate (rate);
                o->setShape (c.shape);
                o->reset (0.3);
            }

            float worst = 0.0f;
            float gain = 0.2f;

            for (int done = 0; done < 48000; done += blockLength)
            {
                // The gain ramps up, holds and comes back down, between 0.2 and 0.25.
                const int phaseOfRamp = (done / blockLength) % 4;
                const float gainStep = phaseOfRamp == 0 ? 0.05f / (float) blockLength
                                                        : (phaseOfRamp == 2 ? -0.05f / (float) blockLength : 0.0f);
                float out[100] = {};
                block.renderAdding (out, blockLength, c.hz, c.pulseWidth, gain, gainStep);

                for (int i = 0; i < blockLength; ++i)
                {
                    gain += gainStep;
                    worst = juce::jmax (worst, std::abs (out[i] - gain * exact.renderSample (c.hz, c.pulseWidth)));
                }
            }

            const auto tolerance = 1.0e-5 + (c.hz > 0.0 ? 2.0 * 1.0e-7 * rate / c.hz * 0.25 : 0.0);
            EXPECT_LT (worst, tolerance) << "shape " << c.shape << ", " << c.hz << " Hz, pulse width " << c.pulseWidth
                                         << ", blocks of " << blockLength;
        }
}
