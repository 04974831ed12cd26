#pragma once

namespace kalvo::mastering
{

/** One second-order section normalised to a0 = 1:
    H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). A new record is the identity. */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    bool operator== (const BiquadCoefficients&) const = default;
};

// The Audio EQ Cookbook designs. Every design first limits the frequency to
// [10 Hz, 0.45 x sample rate]. Rates and frequencies in Hz.
void makeHighPass (BiquadCoefficients&, double sampleRate, double frequency, double q) noexcept;
void makeLowPass (BiquadCoefficients&, double sampleRate, double frequency, double q) noexcept;
/** Shelf slope 1; `high` false gives the low shelf. */
void makeShelf (BiquadCoefficients&, double sampleRate, double frequency, double gainDb, bool high) noexcept;
void makeBell (BiquadCoefficients&, double sampleRate, double frequency, double gainDb, double q) noexcept;
/** Band pass with a 0 dB peak. */
void makeBandPass (BiquadCoefficients&, double sampleRate, double frequency, double q) noexcept;
/** Second-order all pass with the Butterworth poles at the frequency. */
void makeAllPass (BiquadCoefficients&, double sampleRate, double frequency) noexcept;

/** Magnitude of the response at a frequency (for tests and the visuals). */
double magnitudeAt (const BiquadCoefficients&, double sampleRate, double frequency) noexcept;

} // namespace kalvo::mastering
