/*
 * Checks the delay line, crossfading biquad and four-band crossover one sample at a time, against
 * outputs that can be worked out by hand or compared with a fresh filter. Coefficient changes are
 * tested at their exact last sample, because a crossfade has to finish on the sample its length
 * gives. Each test builds its own objects, so no filter state passes between them.
 */
#include "audio/mastering/CrossfadingBiquad.h"
#include "audio/mastering/CrossfadingCrossover.h"
#include "audio/mastering/DelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

using namespace kalvo::mastering;

TEST (MasteringDelayLine, DelaysByItsLengthAndPassesAtZero)
{
    DelayLine zero;
    zero.setLength (0);
    EXPECT_EQ (zero.push (0.5f), 0.5f);

    DelayLine three;
    three.setLength (3);
    const float in[] = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f };
    const float out[] = { 0.0f, 0.0f, 0.0f, 1.0f, 2.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (three.push (in[i]), out[i]) << i;

    // The length survives clearing but the contents don't: without this call the next output would
    // be 3, the third input.
    three.clear();
    EXPECT_EQ (three.push (9.0f), 0.0f);
}

TEST (MasteringCrossfadingBiquad, ReachesNewCoefficientsExactlyAfterTheCrossfadeAndQueuesASecondChange)
{
    BiquadCoefficients a, b, c;
    makeLowPass (a, 48000.0, 500.0, 0.7071);
    makeLowPass (b, 48000.0, 5000.0, 0.7071);
    makeHighPass (c, 48000.0, 100.0, 0.7071);

    CrossfadingBiquad filter;
    filter.setImmediately (a);
    for (int i = 0; i < 100; ++i)
        filter.process (0.1f);

    filter.setWithCrossfade (b, 960);
    // One sample short of the 960, the old coefficients must still be the active ones.
    for (int i = 0; i < 959; ++i)
        filter.process (0.1f);
    EXPECT_EQ (filter.getActiveCoefficients(), a);

    filter.setWithCrossfade (c, 960); // waits for the running change
    filter.process (0.1f);
    EXPECT_EQ (filter.getActiveCoefficients(), b);

    for (int i = 0; i < 960; ++i)
        filter.process (0.1f);
    EXPECT_EQ (filter.getActiveCoefficients(), c);
}

TEST (MasteringCrossfadingBiquad, ResetDuringACrossfadeLandsOnTheNewFilterWithClearedStates)
{
    BiquadCoefficients a, b;
    makeLowPass (a, 48000.0, 500.0, 0.7071);
    makeLowPass (b, 48000.0, 5000.0, 0.7071);

    CrossfadingBiquad filter, fresh;
    filter.setImmediately (a);
    filter.process (1.0f);
    filter.setWithCrossfade (b, 960);
    filter.process (1.0f);
    filter.reset();
    EXPECT_EQ (filter.getActiveCoefficients(), b);

    // A filter that never saw the earlier input serves as reference. Exact equality shows any
    // state left over from before the reset.
    fresh.setImmediately (b);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (filter.process (0.3f), fresh.process (0.3f));
}

TEST (MasteringFourBandCrossover, BandsSumToAFlatMagnitude)
{
    struct Case
    {
        float f0, f1, f2;
    };

    // Frequencies below 10 Hz and above 0.45 x fs are designed at those limits.
    for (const auto c :
         { Case { 100.0f, 1000.0f, 8000.0f }, Case { 200.0f, 1500.0f, 8000.0f }, Case { 2.0f, 1000.0f, 30000.0f } })
    {
        FourBandCrossover crossover;
        crossover.design (48000.0, c.f0, c.f1, c.f2);

        constexpr int order = 14, size = 1 << order;
        // The transform works in place and needs twice its size as room, though only the first
        // 16384 values are input.
        std::vector<float> impulse (2 * size, 0.0f);
        for (int i = 0; i < size; ++i)
        {
            const auto bands = crossover.process (i == 0 ? 1.0f : 0.0f);
            impulse[(size_t) i] = bands[0] + bands[1] + bands[2] + bands[3];
        }

        juce::dsp::FFT fft (order);
        fft.performFrequencyOnlyForwardTransform (impulse.data(), true);

        // Bins are 48000 / 16384, about 2.93 Hz, apart.
        for (int k = 1; k < size / 2; ++k)
            ASSERT_NEAR (impulse[(size_t) k], 1.0f, 1.0e-3f) << "bin " << k << " for " << c.f0 << "/" << c.f2;
    }
}

TEST (MasteringCrossfadingCrossover, FrequencyChangesMoveWithoutAStep)
{
    CrossfadingCrossover crossover;
    crossover.install (48000.0, 100.0f, 1000.0f, 8000.0f);
    float last = 0.0f, worst = 0.0f;

    for (int i = 0; i < 9600; ++i)
    {
        if (i == 4800)
            crossover.change (48000.0, 400.0f, 3000.0f, 12000.0f, 960);

        const auto x = 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 300.0 * i / 48000.0);
        const auto low = crossover.process (x)[0];
        // The first 50 ms are left out, as the filters are still settling from silence; the change
        // at sample 4800 falls well inside the measured part.
        if (i > 2400)
            worst = std::max (worst, std::abs (low - last));
        last = low;
    }

    EXPECT_LT (worst, 0.025f); // the steepest step of the 300 Hz tone itself is 0.0196
}
