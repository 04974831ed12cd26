/*
 * Helpers for the mastering visuals: theme colours, number text, filter response, crossover limits
 * and thin lines. They keep no state, and the line helpers draw in the colour already set on the
 * Graphics.
 */
#include "ui/mastering/VisualDrawing.h"

#include <cmath>
#include <cstdio>

namespace kalvo::mastering::visualDrawing
{

juce::Colour text (const juce::Component& c) { return c.findColour (juce::Label::textColourId); }

juce::Colour background (const juce::Component& c) { return c.findColour (juce::ResizableWindow::backgroundColourId); }

juce::Colour darkBackground (const juce::Component& c)
{
    const auto b = background (c);
    // Dividing by 1.22 takes a channel of 0.61 to 0.50.
    const auto k = 1.0f / 1.22f;
    return juce::Colour::fromFloatRGBA (b.getFloatRed() * k, b.getFloatGreen() * k, b.getFloatBlue() * k,
                                        b.getFloatAlpha());
}

juce::String fixed (double value, int decimals)
{
    const auto text = juce::String (value, decimals);
    // -0.04 at one decimal loses its sign, while -0.5 holds another digit and keeps it.
    return text.containsOnly ("-0.") ? text.trimCharactersAtStart ("-") : text; // no "-0.0"
}

juce::String general (double value)
{
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%.6g", value);
    return buffer;
}

juce::String frequencyLabel (double hz)
{
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz));
    return fixed (hz / 1000.0, 1) + "k";
}

std::complex<double> response (const BiquadCoefficients& c, double w) noexcept
{
    // z1 is the one-sample delay at angle w; the leading denominator coefficient is taken as 1.
    const std::complex<double> z1 (std::cos (w), -std::sin (w));
    const auto z2 = z1 * z1;
    const auto den = 1.0 + c.a1 * z1 + c.a2 * z2;
    if (std::abs (den) == 0.0 || ! std::isfinite (std::abs (den)))
        return { std::nan (""), std::nan ("") };
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / den;
}

void moveCrossover (std::array<float, 3>& xo, int k, float hz) noexcept
{
    const auto i = (size_t) juce::jlimit (0, 2, k);
    const auto lo = i == 0 ? 30.0f : 1.1f * xo[i - 1];
    const auto hi = i == 2 ? 18000.0f : xo[i + 1] / 1.1f;
    // The lower bound wins when the neighbours leave no room between them. With crossovers at 100,
    // 1000 and 5000 Hz, the middle one stops at 110 and at about 4545 Hz.
    xo[i] = hz < lo ? lo : std::min (hz, hi);
}

bool carriesAnalysis (const MasteringVisualSnapshot& s) noexcept
{
    if (s.updated)
        return true;
    // Without the updated flag, one peak above zero in either history is enough.
    for (size_t i = 0; i < s.inputPeakHistory.size(); ++i)
        if (s.inputPeakHistory[i] > 0.0f || s.outputPeakHistory[i] > 0.0f)
            return true;
    return false;
}

void verticalLine (juce::Graphics& g, float x, float top, float bottom)
{
    // Only the position across the line is rounded, which keeps it on one pixel column.
    g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (x), top, 1.0f, juce::jmax (0.0f, bottom - top)));
}

void horizontalLine (juce::Graphics& g, float y, float left, float right)
{
    g.fillRect (juce::Rectangle<float> (left, (float) juce::roundToInt (y), juce::jmax (0.0f, right - left), 1.0f));
}

void dashedLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float dash, float gap, float width)
{
    const float pattern[] { dash, gap };
    g.drawDashedLine (juce::Line<float> (from, to), pattern, 2, width);
}

} // namespace kalvo::mastering::visualDrawing
