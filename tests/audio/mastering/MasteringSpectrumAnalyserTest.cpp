/*
 * Feeds known signals to MasteringSpectrumAnalyser and reads the result through
 * makeVisualSnapshot(). The calls have a fixed order: prepare() with rate and latency,
 * setActive(), pushes, then a snapshot, which also advances the spectrum's decay.
 */
#include "MasteringTestSignals.h"

#include "audio/mastering/MasteringSpectrumAnalyser.h"

#include <gtest/gtest.h>

using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
/** Pushes a block as the bridge does: input, then the same samples as output. */
void push (MasteringSpectrumAnalyser& a, const juce::AudioBuffer<float>& b, int start, int n, float gainDb = 0.0f)
{
    // One buffer serves as both input and output, as if the engine changed nothing. gainDb is only
    // reported to the analyser, not applied to the samples.
    const float* ch[] = { b.getReadPointer (0, start), b.getReadPointer (1, start) };
    a.pushInput (ch, 2, n);
    a.pushOutput (ch, 2, n, gainDb);
}

int bandOf (double hz)
{
    // Takes the first band whose upper edge lies above hz; a frequency beyond the last edge counts
    // as the last band.
    for (int j = 0; j < MasteringVisualSnapshot::numBands; ++j)
        if (hz < MasteringVisualSnapshot::bandEdgeHz (j + 1))
            return j;
    return MasteringVisualSnapshot::numBands - 1;
}
} // namespace

TEST (MasteringSpectrumAnalyser, AFullScaleSineShowsAtZeroDecibelsInItsBand)
{
    MasteringSpectrumAnalyser a;
    a.prepare (48000.0, 0);
    a.setActive (true);
    const auto sine = steppedSine ({ { 0.2, 0.0 } });
    push (a, sine, 0, 4096);

    const auto s = a.makeVisualSnapshot();
    ASSERT_TRUE (s.updated);
    EXPECT_NEAR (s.outputSpectrumDb[(size_t) bandOf (1000.0)], 0.0, 1.5);
    EXPECT_NEAR (s.inputSpectrumDb[(size_t) bandOf (1000.0)], 0.0, 1.5);
    EXPECT_LT (s.outputSpectrumDb[(size_t) bandOf (50.0)], -60.0);
    EXPECT_LT (s.outputSpectrumDb[(size_t) bandOf (15000.0)], -60.0);
}

TEST (MasteringSpectrumAnalyser, WithoutNewAudioTheSpectrumFallsThreeDecibelsACall)
{
    MasteringSpectrumAnalyser a;
    a.prepare (48000.0, 0);
    a.setActive (true);
    push (a, steppedSine ({ { 0.1, -6.0 } }), 0, 2048);
    const auto first = a.makeVisualSnapshot();
    const auto second = a.makeVisualSnapshot();
    const auto band = (size_t) bandOf (1000.0);
    EXPECT_FALSE (second.updated);
    EXPECT_NEAR (second.outputSpectrumDb[band], first.outputSpectrumDb[band] - 3.0f, 1.0e-4);

    // Sixty more calls would take off 180 dB, so the value must have stopped at the floor of
    // exactly -100 dB.
    for (int i = 0; i < 60; ++i)
        a.makeVisualSnapshot();
    EXPECT_EQ (a.makeVisualSnapshot().outputSpectrumDb[band], -100.0f);
}

TEST (MasteringSpectrumAnalyser, HistoriesHold256StepsOfTenMilliseconds)
{
    MasteringSpectrumAnalyser a;
    a.prepare (48000.0, 0);
    a.setActive (true);
    juce::AudioBuffer<float> b (2, 480 * 300);
    // Integer division gives each 480 samples, 10 ms at 48 kHz, one constant level, so a history
    // entry reveals which step it came from.
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, (float) (i / 480) / 1000.0f); // step k holds the level k / 1000

    // Ten steps per push, with a snapshot after each to take them up before more are queued.
    for (int start = 0; start < b.getNumSamples(); start += 4800)
    {
        push (a, b, start, 4800, -2.0f);
        a.makeVisualSnapshot();
    }

    const auto s = a.makeVisualSnapshot();
    EXPECT_NEAR (s.outputPeakHistory.back(), 299.0f / 1000.0f, 1.0e-6f);
    EXPECT_NEAR (s.outputPeakHistory.front(), 44.0f / 1000.0f, 1.0e-6f); // 300 steps, the last 256 kept
    EXPECT_EQ (s.gainHistoryDb.back(), -2.0f);
}

TEST (MasteringSpectrumAnalyser, InactiveAnalysisQueuesNothingAndReactivationSkipsTheLatency)
{
    MasteringSpectrumAnalyser a;
    a.prepare (48000.0, 100);
    const auto sine = steppedSine ({ { 0.1, -6.0 } });
    // Pushed before setActive(), so these 1000 samples must leave no trace.
    push (a, sine, 0, 1000);
    EXPECT_FALSE (a.makeVisualSnapshot().updated);

    a.setActive (true);
    push (a, sine, 0, 80); // within the latency: nothing to pair yet
    EXPECT_FALSE (a.makeVisualSnapshot().updated);
    // Now 280 samples have arrived since activation, 180 more than the latency of 100, so input
    // and output can be paired.
    push (a, sine, 80, 200);
    EXPECT_TRUE (a.makeVisualSnapshot().updated);
}

TEST (MasteringSpectrumAnalyser, ANewPreparationDropsWhatWasQueuedBefore)
{
    MasteringSpectrumAnalyser a;
    a.prepare (48000.0, 0);
    a.setActive (true);
    push (a, steppedSine ({ { 0.1, -6.0 } }), 0, 4800);
    // The 4800 samples above are still unread at this point. The second prepare() has to discard
    // them, leaving the peak history at zero.
    a.prepare (48000.0, 64);

    const auto s = a.makeVisualSnapshot();
    EXPECT_FALSE (s.updated);
    for (auto v : s.outputPeakHistory)
        ASSERT_EQ (v, 0.0f);
}
