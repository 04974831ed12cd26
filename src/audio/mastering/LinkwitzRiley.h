#pragma once

#include "audio/mastering/BiquadSection.h"

namespace kalvo::mastering
{

/** A 4th-order Linkwitz-Riley filter: two identical Butterworth sections in
    cascade, each computing in double, the value between them a float. */
struct LinkwitzRiley
{
    BiquadSection first, second;

    void designLowPass (double sampleRate, double frequency) noexcept
    {
        makeLowPass (first.k, sampleRate, frequency, 0.7071067811865476);
        second.k = first.k;
    }

    void designHighPass (double sampleRate, double frequency) noexcept
    {
        makeHighPass (first.k, sampleRate, frequency, 0.7071067811865476);
        second.k = first.k;
    }

    float process (float x) noexcept
    {
        const auto y = (float) first.process (x);
        return (float) second.process (y);
    }

    void reset() noexcept
    {
        first.reset();
        second.reset();
    }
};

} // namespace kalvo::mastering
