#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace kalvo::engine
{

/** A second-order filter section (transposed direct form II) with the usual
    shelf and peak designs. Coefficients are computed in place, so retuning it
    on the audio thread allocates nothing.
*/
class Biquad
{
public:
    void setLowShelf (double sampleRate, double hz, double q, double gainDb) noexcept
    {
        design (lowShelf, sampleRate, hz, q, gainDb);
    }
    void setHighShelf (double sampleRate, double hz, double q, double gainDb) noexcept
    {
        design (highShelf, sampleRate, hz, q, gainDb);
    }
    void setPeak (double sampleRate, double hz, double q, double gainDb) noexcept
    {
        design (peak, sampleRate, hz, q, gainDb);
    }

    void reset() noexcept { z1 = z2 = 0.0f; }

    float processSample (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    /** Clears tiny state values (denormals), and a state that is no longer finite
        (a NaN or infinity that came in) so that it does not stay for good. */
    void snapToZero() noexcept
    {
        if (! std::isfinite (z1) || ! std::isfinite (z2))
        {
            reset();
            return;
        }
        if (std::abs (z1) < 1.0e-15f)
            z1 = 0.0f;
        if (std::abs (z2) < 1.0e-15f)
            z2 = 0.0f;
    }

private:
    enum Shape
    {
        lowShelf,
        highShelf,
        peak
    };

    void design (Shape shape, double sampleRate, double hz, double q, double gainDb) noexcept
    {
        const double f = juce::jlimit (10.0, sampleRate * 0.49, hz);
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w0 = juce::MathConstants<double>::twoPi * f / sampleRate;
        const double cosw = std::cos (w0);
        const double alpha = std::sin (w0) / (2.0 * juce::jmax (0.01, q));
        double nb0, nb1, nb2, na0, na1, na2;

        if (shape == peak)
        {
            nb0 = 1.0 + alpha * A;
            nb1 = -2.0 * cosw;
            nb2 = 1.0 - alpha * A;
            na0 = 1.0 + alpha / A;
            na1 = -2.0 * cosw;
            na2 = 1.0 - alpha / A;
        }
        else
        {
            const double sqrtA2alpha = 2.0 * std::sqrt (A) * alpha;
            const double sign = shape == lowShelf ? 1.0 : -1.0;

            nb0 = A * ((A + 1.0) - sign * (A - 1.0) * cosw + sqrtA2alpha);
            nb1 = sign * 2.0 * A * ((A - 1.0) - sign * (A + 1.0) * cosw);
            nb2 = A * ((A + 1.0) - sign * (A - 1.0) * cosw - sqrtA2alpha);
            na0 = (A + 1.0) + sign * (A - 1.0) * cosw + sqrtA2alpha;
            na1 = -sign * 2.0 * ((A - 1.0) + sign * (A + 1.0) * cosw);
            na2 = (A + 1.0) + sign * (A - 1.0) * cosw - sqrtA2alpha;
        }

        b0 = (float) (nb0 / na0);
        b1 = (float) (nb1 / na0);
        b2 = (float) (nb2 / na0);
        a1 = (float) (na1 / na0);
        a2 = (float) (na2 / na0);
    }

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;
};

} // namespace kalvo::engine
