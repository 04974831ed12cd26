#include "audio/mastering/MasteringEngine.h"
#include "mastering/TruePeakEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kalvo::mastering;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Bars of drums at 120 BPM with the sharpest onsets drums have, after a short
    silence: kicks that start at their peak with a click, snares and hats of noise
    that reach full level in one sample. */
juce::AudioBuffer<float> drums (int bars, juce::int64 seed)
{
    const auto beat = (int) (rate * 0.5), leadIn = beat / 2;
    juce::AudioBuffer<float> out (2, leadIn + bars * 4 * beat);
    out.clear();
    juce::Random random (seed);

    const auto addHit = [&out] (int start, double seconds, auto&& shape)
    {
        for (int i = 0; i < (int) (seconds * rate) && start + i < out.getNumSamples(); ++i)
        {
            const auto [left, right] = shape (i / rate);
            out.addSample (0, start + i, (float) left);
            out.addSample (1, start + i, (float) right);
        }
    };

    const auto noise = [&random] { return random.nextDouble() * 2.0 - 1.0; };

    for (int b = 0; b < bars * 4; ++b)
    {
        const auto start = leadIn + b * beat;

        addHit (start, 0.35,
                [] (double t)
                {
                    const auto hz = 50.0 + 150.0 * std::exp (-t * 40.0);
                    const auto v = 0.9 * std::exp (-t * 9.0) * std::cos (2.0 * std::numbers::pi * hz * t)
                                   + (t < 0.002 ? 0.5 * (1.0 - t / 0.002) : 0.0);
                    return std::pair { v, v };
                });

        if (b % 2 == 1)
            addHit (start, 0.25,
                    [&noise] (double t)
                    {
                        const auto envelope = std::exp (-t * 18.0);
                        const auto tone = 0.4 * std::sin (2.0 * std::numbers::pi * 190.0 * t);
                        return std::pair { envelope * (0.8 * noise() + tone), envelope * (0.8 * noise() + tone) };
                    });

        for (int eighth = 0; eighth < 2; ++eighth)
            addHit (start + eighth * beat / 2, 0.05,
                    [&noise] (double t)
                    {
                        const auto v = 0.5 * std::exp (-t * 90.0) * noise();
                        return std::pair { v, -v };
                    });
    }

    return out;
}

/** The input through an engine with the state, in blocks as the chain plays it,
    followed by the engine's latency so that nothing stays inside. */
juce::AudioBuffer<float> master (const juce::AudioBuffer<float>& input, const MasteringState& state)
{
    auto engine = MasteringEngine::create();
    engine->prepare ({ rate, blockSize, 2, state.quality }, state);

    juce::AudioBuffer<float> out (2, input.getNumSamples() + engine->getLatencySamples());
    out.clear();
    for (int c = 0; c < 2; ++c)
        out.copyFrom (c, 0, input, c, 0, input.getNumSamples());

    for (int start = 0; start < out.getNumSamples(); start += blockSize)
    {
        float* channels[] = { out.getWritePointer (0, start), out.getWritePointer (1, start) };
        engine->process (channels, 2, std::min (blockSize, out.getNumSamples() - start));
    }

    return out;
}

/** dBTP as the project's 16x estimator measures it. */
double truePeakDb (const juce::AudioBuffer<float>& audio)
{
    TruePeakEstimator estimator (rate, 2);
    estimator.process (audio, audio.getNumSamples());
    estimator.flush();
    EXPECT_EQ (estimator.getError(), "");
    return juce::Decibels::gainToDecibels (estimator.getPeak(), -200.0);
}
} // namespace

// Drum onsets make inter-sample peaks that a sharp reconstruction sees and a short
// interpolator misses; measured with the project's own 16x estimator, the output
// stays 0.15 dB below the ceiling all the same.
TEST (MaximizerInterSamplePeaks, DrumsWithSharpOnsetsStayAFifteenthOfADecibelBelowTheCeiling)
{
    struct Case
    {
        const char* name;
        float driveDb, ceilingDb;
        bool denseChain; // the modules of the Dense proposal, else the Maximizer alone
    };

    const Case cases[] = {
        { "heavy drive", 9.0f, -1.0f, false },    { "light drive", 3.0f, -1.0f, false },
        { "ceiling at 0 dB", 9.0f, 0.0f, false }, { "ceiling at -3 dB", 6.0f, -3.0f, false },
        { "Dense chain", 9.0f, -1.0f, true },
    };

    for (const juce::int64 seed : { 1, 2 })
    {
        const auto input = drums (2, seed);

        for (const auto& c : cases)
            for (const auto quality : { MasteringState::performance, MasteringState::finalize })
            {
                SCOPED_TRACE (juce::String (c.name)
                              + (quality == MasteringState::finalize ? ", finalize" : ", performance") + ", seed "
                              + juce::String (seed));
                auto s = initDefaultState();
                if (c.denseChain)
                {
                    s.enabled[dynamicsModule] = true;
                    s.glue.ratio = 1.5f;
                    s.glue.rangeDb = 2.0f;
                    s.glue.attackMs = 30.0f;
                }
                else
                    s.enabled.fill (false);

                s.enabled[maximizerModule] = true;
                s.maximizerDriveDb = c.driveDb;
                s.ceilingDb = c.ceilingDb;
                s.maximizerReleaseMs = 100.0f;
                s.quality = quality;

                const auto peak = truePeakDb (master (input, s));
                EXPECT_LE (peak, c.ceilingDb - 0.15);
                EXPECT_GT (peak, c.ceilingDb - 1.0) << "it limits; it does not merely turn down";
            }
    }
}
