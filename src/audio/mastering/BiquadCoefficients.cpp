/*
 * Computes filter coefficients from a frequency and a gain or Q, and evaluates the response they
 * give. Each design gets the cosine and sine of the limited frequency from one helper, then writes
 * all five coefficients already divided by a0. Only coefficients are written, so a section that is
 * redesigned keeps its signal state.
 */
#include "audio/mastering/BiquadCoefficients.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace kalvo::mastering
{

namespace
{
struct Angles
{
    double c, s;
};

Angles anglesFor (double sampleRate, double frequency) noexcept
{
    // The upper limit keeps the angle below pi, so the sine and with it alpha stay positive. At 48
    // kHz the highest frequency is 21600 Hz.
    const auto f = std::max (10.0, std::min (frequency, 0.45 * sampleRate));
    const auto w0 = 2.0 * std::numbers::pi * f / sampleRate;
    return { std::cos (w0), std::sin (w0) };
}
} // namespace

void makeHighPass (BiquadCoefficients& r, double sampleRate, double frequency, double q) noexcept
{
    const auto [c, s] = anglesFor (sampleRate, frequency);
    const auto alpha = s / (2.0 * q), a0 = 1.0 + alpha;
    // b1 is -2 b0, so the three sum to zero and a constant input is blocked.
    r.b0 = r.b2 = (1.0 + c) / 2.0 / a0;
    r.b1 = -(1.0 + c) / a0;
    r.a1 = -2.0 * c / a0;
    r.a2 = (1.0 - alpha) / a0;
}

void makeLowPass (BiquadCoefficients& r, double sampleRate, double frequency, double q) noexcept
{
    const auto [c, s] = anglesFor (sampleRate, frequency);
    const auto alpha = s / (2.0 * q), a0 = 1.0 + alpha;
    r.b0 = r.b2 = (1.0 - c) / 2.0 / a0;
    r.b1 = (1.0 - c) / a0;
    r.a1 = -2.0 * c / a0;
    r.a2 = (1.0 - alpha) / a0;
}

void makeShelf (BiquadCoefficients& r, double sampleRate, double frequency, double gainDb, bool high) noexcept
{
    const auto [c, s] = anglesFor (sampleRate, frequency);
    // A is the square root of the amplitude gain, as the shelf reaches A squared: +12 dB gives A =
    // 1.995 and a gain of 3.98. At 0 dB A is 1, numerator and denominator agree and the filter is
    // the identity.
    const auto A = std::pow (10.0, gainDb / 40.0);
    const auto beta = s * std::sqrt (2.0 * A);

    if (high)
    {
        const auto a0 = (A + 1.0) - (A - 1.0) * c + beta;
        r.b0 = A * ((A + 1.0) + (A - 1.0) * c + beta) / a0;
        r.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0;
        r.b2 = A * ((A + 1.0) + (A - 1.0) * c - beta) / a0;
        r.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0;
        r.a2 = ((A + 1.0) - (A - 1.0) * c - beta) / a0;
    }
    else
    {
        const auto a0 = (A + 1.0) + (A - 1.0) * c + beta;
        r.b0 = A * ((A + 1.0) - (A - 1.0) * c + beta) / a0;
        r.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0;
        r.b2 = A * ((A + 1.0) - (A - 1.0) * c - beta) / a0;
        r.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0;
        r.a2 = ((A + 1.0) + (A - 1.0) * c - beta) / a0;
    }
}

void makeBell (BiquadCoefficients& r, double sampleRate, double frequency, double gainDb, double q) noexcept
{
    const auto [c, s] = anglesFor (sampleRate, frequency);
    const auto A = std::pow (10.0, gainDb / 40.0);
    // At the centre the response is (alpha A) / (alpha / A) = A squared, the full gain; far from
    // it the response returns to 1.
    const auto alpha = s / (2.0 * q), a0 = 1.0 + alpha / A;
    r.b0 = (1.0 + alpha * A) / a0;
    r.b1 = r.a1 = -2.0 * c / a0;
    r.b2 = (1.0 - alpha * A) / a0;
    r.a2 = (1.0 - alpha / A) / a0;
}

void makeBandPass (BiquadCoefficients& r, double sampleRate, double frequency, double q) noexcept
{
    const auto [c, s] = anglesFor (sampleRate, frequency);
    const auto alpha = s / (2.0 * q), a0 = 1.0 + alpha;
    r.b0 = alpha / a0;
    r.b1 = 0.0;
    r.b2 = -alpha / a0;
    r.a1 = -2.0 * c / a0;
    r.a2 = (1.0 - alpha) / a0;
}

void makeAllPass (BiquadCoefficients& r, double sampleRate, double frequency) noexcept
{
    makeLowPass (r, sampleRate, frequency, 0.7071067811865475);
    // The low pass only supplies the poles. Its numerator is replaced by the denominator in
    // reverse order, which makes the magnitude 1 at every frequency and leaves only a phase shift.
    r.b0 = r.a2;
    r.b1 = r.a1;
    r.b2 = 1.0;
}

double magnitudeAt (const BiquadCoefficients& r, double sampleRate, double frequency) noexcept
{
    // This is z^-1 on the unit circle. The frequency is used as given, without the limits the
    // designs apply.
    const auto z1 = std::polar (1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
    const auto z2 = z1 * z1;
    return std::abs ((r.b0 + r.b1 * z1 + r.b2 * z2) / (1.0 + r.a1 * z1 + r.a2 * z2));
}

} // namespace kalvo::mastering
