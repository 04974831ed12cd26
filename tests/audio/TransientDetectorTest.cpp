#include "audio/samples/TransientDetector.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
/** A drum loop: decaying noise hits from silence at the given times. */
juce::AudioBuffer<float> drumLoop (double rate, double seconds, const std::vector<double>& hits)
{
    juce::AudioBuffer<float> b (1, (int) (seconds * rate));
    b.clear();
    juce::Random random (42);

    for (auto t : hits)
    {
        const auto start = (int) (t * rate);

        for (int i = 0; start + i < b.getNumSamples() && i < (int) (0.08 * rate); ++i)
            b.addSample (0, start + i,
                         0.8f * std::exp (-(float) i / (float) (0.015 * rate)) * (random.nextFloat() * 2.0f - 1.0f));
    }

    return b;
}
} // namespace

TEST (TransientDetector, FindsTheHitsOfADrumLoopWithinThirtyFiveMilliseconds)
{
    // Tolerance: a frame hop (512) plus the zero-crossing window (1024) at 44.1 kHz is 35 ms.
    constexpr double rate = 44100.0, tolerance = 0.035;
    const std::vector<double> hits { 0.0, 0.25, 0.5, 0.625, 1.0, 1.5, 1.75 };
    const auto onsets = TransientDetector::detect (drumLoop (rate, 2.0, hits), rate, 0.5f);

    ASSERT_EQ (onsets.size(), hits.size());

    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_NEAR ((double) onsets[i] / rate, hits[i], tolerance) << "hit " << i;
}

TEST (TransientDetector, EdgeCasesGiveSafeSliceLists)
{
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> silence (1, 44100);
    silence.clear();
    EXPECT_EQ (TransientDetector::detect (silence, rate, 0.5f), std::vector<std::int64_t> { 0 });

    juce::AudioBuffer<float> tooShort (1, 2047);
    tooShort.clear();
    EXPECT_TRUE (TransientDetector::detect (tooShort, rate, 0.5f).empty()) << "two frames only";
    EXPECT_TRUE (TransientDetector::detect (silence, 0.0, 0.5f).empty());

    // The 50 ms gap counts from the onset last taken, after its move to a zero crossing:
    // hits 30 ms apart are one onset at 44.1 kHz, 60 ms apart two (each list starts with 0).
    const auto closeHits = drumLoop (rate, 1.0, { 0.3, 0.33 });
    const auto close = TransientDetector::detect (closeHits, rate, 1.0f);
    ASSERT_EQ (close.size(), 2u);
    EXPECT_EQ (close[0], 0);
    EXPECT_NEAR ((double) close[1] / rate, 0.3, 0.035);

    const auto apartHits = drumLoop (rate, 1.0, { 0.3, 0.36 });
    const auto apart = TransientDetector::detect (apartHits, rate, 1.0f);
    ASSERT_EQ (apart.size(), 3u);
    EXPECT_NEAR ((double) apart[1] / rate, 0.3, 0.035);
    EXPECT_NEAR ((double) apart[2] / rate, 0.36, 0.035);

    // Every detected start after 0 sits on a zero crossing of the audio.
    auto onZeroCrossing = [] (const juce::AudioBuffer<float>& b, std::int64_t i)
    {
        const auto* d = b.getReadPointer (0);
        return (d[i] >= 0.0f) != (d[i + 1] >= 0.0f) || std::abs (d[i]) < 1.0e-6f;
    };

    EXPECT_TRUE (onZeroCrossing (closeHits, close[1]));
    EXPECT_TRUE (onZeroCrossing (apartHits, apart[1]));
    EXPECT_TRUE (onZeroCrossing (apartHits, apart[2]));

    // At a low rate the minimum gap is shorter than the refine window: still ascending.
    const auto lowRate = 8000.0;
    const auto dense =
        TransientDetector::detect (drumLoop (lowRate, 2.0, { 0.1, 0.16, 0.22, 0.28, 0.9, 0.97 }), lowRate, 1.2f);
    for (size_t i = 1; i < dense.size(); ++i)
        EXPECT_GT (dense[i], dense[i - 1]);
}

TEST (TransientDetector, RefineSnapsToTheNearestZeroCrossing)
{
    juce::AudioBuffer<float> dc (1, 4096);
    for (int i = 0; i < 4096; ++i)
        dc.setSample (0, i, 0.5f);
    EXPECT_EQ (TransientDetector::refineOnset (dc, 2000, 1024), 2000) << "no crossing: unchanged";

    // 441 Hz at 44.1 kHz: a crossing every 50 samples, at 49 -> 50 and so on.
    juce::AudioBuffer<float> sine (1, 4096);
    for (int i = 0; i < 4096; ++i)
        sine.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * (i + 0.5) / 44100.0));
    EXPECT_EQ (TransientDetector::refineOnset (sine, 1012, 1024), 999);
    EXPECT_EQ (TransientDetector::refineOnset (sine, 1030, 1024), 1049);
}
