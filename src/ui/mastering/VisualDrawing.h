#pragma once

#include "audio/mastering/BiquadCoefficients.h"
#include "audio/mastering/MasteringVisualSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <complex>

namespace kalvo::mastering::visualDrawing
{

/** The visuals' text colour (the label text colour). */
juce::Colour text (const juce::Component&);
/** The window background made darker by 0.22, alpha kept. */
juce::Colour darkBackground (const juce::Component&);
/** The window background itself. */
juce::Colour background (const juce::Component&);

/** The value with exactly `decimals` decimals. */
juce::String fixed (double value, int decimals);
/** Up to six significant digits, trailing zeros dropped. */
juce::String general (double value);
/** A whole number below 1000 Hz, else kHz with one decimal and "k". */
juce::String frequencyLabel (double hz);

/** H(z) at the angle w (radians per sample); NaN when the denominator is zero or not finite. */
std::complex<double> response (const BiquadCoefficients&, double w) noexcept;
inline double angleOf (double hz, double sampleRate) noexcept
{
    return 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
}

/** The division, or 0 when the divisor is 0 (drags over a plot of no size). */
inline float safeRatio (float numerator, float divisor) noexcept
{
    return divisor != 0.0f ? numerator / divisor : 0.0f;
}

/** Moves crossover k of three to hz, stopping 10 % short of its neighbours and within 30 Hz to 18 kHz. */
void moveCrossover (std::array<float, 3>& crossovers, int k, float hz) noexcept;

/** Whether the snapshot carries analyser data. */
bool carriesAnalysis (const MasteringVisualSnapshot&) noexcept;

/** The analyser's bands as heights 0..1 over the 90 dB below 0 dB (not finite: 0). */
template <size_t N>
void spectrumHeights (const std::array<float, MasteringVisualSnapshot::numBands>& db,
                      std::array<float, N>& heights) noexcept
{
    static_assert (N >= MasteringVisualSnapshot::numBands);
    for (size_t k = 0; k < db.size(); ++k)
    {
        const auto s = (db[k] + 90.0f) / 90.0f;
        heights[k] = std::isfinite (s) ? juce::jlimit (0.0f, 1.0f, s) : 0.0f;
    }
}

/** A one-pixel line at a rounded position. */
void verticalLine (juce::Graphics&, float x, float top, float bottom);
void horizontalLine (juce::Graphics&, float y, float left, float right);

void dashedLine (juce::Graphics&, juce::Point<float> from, juce::Point<float> to, float dash, float gap, float width);

inline constexpr juce::uint32 bandColours[] { 0xff58c6bc, 0xff70a7e4, 0xffb498e5, 0xffe5ad6a };

} // namespace kalvo::mastering::visualDrawing
