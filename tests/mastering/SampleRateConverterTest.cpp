/*
 * Checks sample rate conversion by feeding it sines and measuring what comes out: length, level
 * and pitch after a one-shot convert, agreement between that call and a converter fed block by
 * block, and refusal of impossible rates or channel counts. Errors come back as strings, and an
 * empty one means success. Streaming needs process for the blocks in order and then flush, with
 * the same frame count passed along.
 */
#include "mastering/SampleRateConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using kalvo::mastering::SampleRateConverter;

namespace
{
juce::AudioBuffer<float> sine (double hz, double rate, double seconds, float peak)
{
    juce::AudioBuffer<float> b (2, (int) (rate * seconds));
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, peak * (float) std::sin (2.0 * std::numbers::pi * hz * i / rate));
    return b;
}

/** Amplitude of a frequency over a stretch (least squares against sine and cosine). */
double amplitudeAt (const juce::AudioBuffer<float>& b, double hz, double rate, int from, int to)
{
    double s = 0.0, c = 0.0;
    for (int i = from; i < to; ++i)
    {
        s += b.getSample (0, i) * std::sin (2.0 * std::numbers::pi * hz * i / rate);
        c += b.getSample (0, i) * std::cos (2.0 * std::numbers::pi * hz * i / rate);
    }
    // For a tone of amplitude A over N samples, s and c combine to about A * N / 2 whatever the
    // phase. An amplitude of 0.5 over 48000 samples gives 12000, and 2 * 12000 / 48000 is 0.5
    // again.
    return 2.0 * std::sqrt (s * s + c * c) / (to - from);
}
} // namespace

TEST (SampleRateConverter, ConvertsASineToTheNewRateKeepingItsPitchAndLevel)
{
    struct Case
    {
        double from, to;
    };

    for (const auto c : { Case { 44100.0, 48000.0 }, Case { 48000.0, 44100.0 }, Case { 96000.0, 48000.0 } })
    {
        juce::AudioBuffer<float> out;
        ASSERT_TRUE (SampleRateConverter::convert (sine (997.0, c.from, 2.0, 0.5f), c.from, c.to, out).isEmpty());

        EXPECT_NEAR (out.getNumSamples(), 2.0 * c.to, 2.0) << c.from << " to " << c.to;
        const auto n = out.getNumSamples();
        // Only the middle half is measured, because the sine starts and stops abruptly and the
        // filter disturbs the level near the ends.
        EXPECT_NEAR (amplitudeAt (out, 997.0, c.to, n / 4, 3 * n / 4), 0.5, 0.001) << c.from << " to " << c.to;
        EXPECT_LT (amplitudeAt (out, 997.0 * c.from / c.to, c.to, n / 4, 3 * n / 4), 0.01);
    }
}

TEST (SampleRateConverter, StreamedBlocksGiveTheSameResultAsOneCall)
{
    const auto input = sine (440.0, 44100.0, 1.0, 0.7f);
    juce::AudioBuffer<float> whole;
    ASSERT_TRUE (SampleRateConverter::convert (input, 44100.0, 48000.0, whole).isEmpty());

    SampleRateConverter converter (44100.0, 48000.0, 2);
    juce::AudioBuffer<float> streamed;
    int frames = 0;

    // 44100 frames make ten blocks of 4096 and a last one of 3140, so a short final block is
    // covered too.
    for (int start = 0; start < input.getNumSamples(); start += 4096)
    {
        const float* channels[] = { input.getReadPointer (0, start), input.getReadPointer (1, start) };
        ASSERT_TRUE (
            converter.process (channels, std::min (4096, input.getNumSamples() - start), streamed, frames).isEmpty());
    }

    // Flushing hands out the tail the converter still holds; without it the streamed result would
    // end early.
    ASSERT_TRUE (converter.flush (streamed, frames).isEmpty());
    ASSERT_EQ (frames, whole.getNumSamples());

    for (int i = 0; i < frames; ++i)
        ASSERT_NEAR (streamed.getSample (1, i), whole.getSample (1, i), 1.0e-6f) << i;
}

TEST (SampleRateConverter, RefusesRatesAndChannelCountsItCannotConvert)
{
    EXPECT_FALSE (SampleRateConverter (0.0, 48000.0, 2).getError().isEmpty());
    EXPECT_FALSE (SampleRateConverter (48000.0, std::nan (""), 2).getError().isEmpty());
    EXPECT_FALSE (SampleRateConverter (48000.0, 44100.0, 6).getError().isEmpty());

    juce::AudioBuffer<float> out;
    EXPECT_FALSE (SampleRateConverter::convert (juce::AudioBuffer<float> (2, 10), -1.0, 48000.0, out).isEmpty());
}
