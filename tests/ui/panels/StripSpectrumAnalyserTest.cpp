/*
 * Feeds the spectrum analyser generated sines and silence and checks the band levels, their decay
 * and the band layout. The tests read the public level and peak arrays after each process() call,
 * where 0 to 1 stands for a 90 dB span. Successive calls on one analyser build on each other until
 * reset().
 */
#include "ui/panels/StripSpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kalvo;

namespace
{
constexpr double rate = 48000.0;

// Fills exactly fftSize samples, the block length handed to process() in these tests.
std::vector<float> sine (double hz, float amplitude)
{
    std::vector<float> samples ((size_t) StripSpectrumAnalyser::fftSize);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
    return samples;
}

// On a tie this gives the lowest band, as max_element returns the first maximum.
int loudestBand (const StripSpectrumAnalyser& a)
{
    return (int) (std::max_element (a.level.begin(), a.level.end()) - a.level.begin());
}

// Finds the first band whose upper edge lies above hz. A frequency below the first edge gives band
// 0, one beyond the last edge gives the last band.
int bandOf (double hz)
{
    for (int b = 0; b < StripSpectrumAnalyser::numBands; ++b)
        if (hz < StripSpectrumAnalyser::bandEdgeHz (b + 1))
            return b;
    return StripSpectrumAnalyser::numBands - 1;
}
} // namespace

TEST (StripSpectrumAnalyser, ASineLightsTheBandsAroundItsFrequencyAtItsLevel)
{
    struct Case
    {
        double hz;
        float amplitude;
        bool fewBins; // a wide band averages many bins, so a lone tone reads lower there
    };

    for (const auto& c : { Case { 100.0, 1.0f, true }, Case { 1000.0, 0.5f, true }, Case { 8000.0, 0.1f, false } })
    {
        SCOPED_TRACE (c.hz);
        StripSpectrumAnalyser analyser;
        const auto samples = sine (c.hz, c.amplitude);
        analyser.process (samples.data(), rate);
        // Two bands of tolerance, since a tone's energy spreads into neighbouring bins.
        EXPECT_LE (std::abs (loudestBand (analyser) - bandOf (c.hz)), 2);

        // Amplitude 1 gives 0 dB, 0.5 about -6 dB and 0.1 gives -20 dB.
        const auto expectedDb = 20.0f * std::log10 (c.amplitude);
        const auto top = analyser.level[(size_t) loudestBand (analyser)];
        if (c.fewBins)
        {
            EXPECT_NEAR (top, StripSpectrumAnalyser::levelForDecibels (expectedDb), 12.0f / 90.0f) << "within 12 dB";
        }
        // Looks two octaves up, or down where that would pass 17 kHz: 1000 is checked at 4000, but
        // 8000 at 2000 because 32000 is out of range. A gap of 0.3 is 27 dB.
        EXPECT_LT (analyser.level[(size_t) bandOf (c.hz * 4.0 > 17000.0 ? c.hz / 4.0 : c.hz * 4.0)], top - 0.3f)
            << "two octaves away is far below";
    }
}

TEST (StripSpectrumAnalyser, LevelsRiseAtOnceAndFallSmoothlyPeaksHold)
{
    StripSpectrumAnalyser analyser;
    const auto loud = sine (1000.0, 1.0f);
    const std::vector<float> silence ((size_t) StripSpectrumAnalyser::fftSize, 0.0f);
    analyser.process (loud.data(), rate);
    const auto b = (size_t) loudestBand (analyser);
    const auto risen = analyser.level[b];
    EXPECT_FLOAT_EQ (analyser.peak[b], risen);

    analyser.process (silence.data(), rate);
    // One silent block is one decay step: the level drops to 70 % while the peak keeps 98 %, so
    // the peak lingers above it.
    EXPECT_NEAR (analyser.level[b], 0.7f * risen, 1.0e-5f) << "silence reads 0, the level keeps 70 %";
    EXPECT_NEAR (analyser.peak[b], 0.98f * risen, 1.0e-5f);

    analyser.reset();
    for (size_t i = 0; i < analyser.level.size(); ++i)
        ASSERT_EQ (analyser.level[i] + analyser.peak[i], 0.0f);
}

TEST (StripSpectrumAnalyser, BandsCoverTheRangeInOrderWithAtLeastOneBin)
{
    EXPECT_DOUBLE_EQ (StripSpectrumAnalyser::bandEdgeHz (0), 40.0);
    EXPECT_NEAR (StripSpectrumAnalyser::bandEdgeHz (StripSpectrumAnalyser::numBands), 18000.0, 1.0e-6);

    // At 22050 Hz Nyquist is 11025 Hz, so the top bands lie beyond the spectrum. At 192000 Hz the
    // bins are widest, which puts the narrow low bands at risk of holding none.
    for (const auto sampleRate : { 22050.0, 44100.0, 192000.0 })
        for (int b = 0; b < StripSpectrumAnalyser::numBands; ++b)
        {
            const auto bins = StripSpectrumAnalyser::binsOfBand (b, sampleRate);
            ASSERT_GE (bins.getLength(), 1);
            ASSERT_LE (bins.getEnd(), StripSpectrumAnalyser::numBins) << "a band above Nyquist stays inside";
        }

    // Values outside the span are clamped: -120 dB to 0 and +6 dB to 1. Halfway down, -45 dB gives
    // 0.5.
    EXPECT_EQ (StripSpectrumAnalyser::levelForDecibels (-120.0f), 0.0f);
    EXPECT_EQ (StripSpectrumAnalyser::levelForDecibels (6.0f), 1.0f);
    EXPECT_FLOAT_EQ (StripSpectrumAnalyser::levelForDecibels (-45.0f), 0.5f);
}
