/*
 * Turns per-band levels into a picture of the mixer's spectrum on a logarithmic frequency axis and
 * a decibel grid. paint fills the background, asks plotArea for the inner rectangle, then places
 * the grid, the level curve and the labels inside or around it. Grid and labels both go through
 * xForHz and yForLevel, so a label stays on its line when the area changes size. No state is kept
 * between calls.
 */
#include "ui/panels/MixerSpectrumDisplay.h"

#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo::mixerSpectrum
{

namespace
{
constexpr int numBands = StripSpectrumAnalyser::numBands;
constexpr float minPeakShown = 0.001f;

juce::Point<float> bandPoint (juce::Rectangle<float> plot, int b, float value)
{
    // The half step puts a band in the middle of its slot: with 10 bands, band 0 sits at 5 % of
    // the width. This agrees with xForHz as long as the bands are equal logarithmic steps.
    return { plot.getX() + ((float) b + 0.5f) / (float) numBands * plot.getWidth(), yForLevel (plot, value) };
}
} // namespace

juce::Rectangle<float> plotArea (juce::Rectangle<int> area)
{
    // A 200 x 100 area at the origin gives a plot from x 36 to 196 and y 4 to 80. The floor of
    // zero keeps a tiny area from giving a negative size.
    return { (float) area.getX() + 36.0f, (float) area.getY() + 4.0f,
             juce::jmax (0.0f, (float) area.getWidth() - 40.0f), juce::jmax (0.0f, (float) area.getHeight() - 24.0f) };
}

float xForHz (juce::Rectangle<float> plot, double hz)
{
    // Nothing is clamped, and hz must be above zero for the logarithm. With a range of 40 Hz to 18
    // kHz, 100 Hz lands about 15 % across.
    return plot.getX()
           + (float) (std::log (hz / StripSpectrumAnalyser::lowestHz)
                      / std::log (StripSpectrumAnalyser::highestHz / StripSpectrumAnalyser::lowestHz))
                 * plot.getWidth();
}

float yForLevel (juce::Rectangle<float> plot, float level)
{
    return plot.getBottom() - juce::jlimit (0.0f, 1.0f, level) * plot.getHeight();
}

void paint (juce::Graphics& g, juce::Rectangle<int> area, const Bands& level, const Bands& peak)
{
    g.setColour (KalvoTheme::surface().darker (0.3f));
    g.fillRoundedRectangle (area.toFloat(), 4.0f);

    const auto plot = plotArea (area);
    g.setColour (KalvoTheme::mixerShadeA());
    g.fillRect (plot);

    // Grid: every 10 dB from -10 to -80, and the decades' landmarks.
    g.setColour (KalvoTheme::mixerShadeC());

    for (int dB = -10; dB >= -80; dB -= 10)
        g.drawHorizontalLine (juce::roundToInt (yForLevel (plot, StripSpectrumAnalyser::levelForDecibels ((float) dB))),
                              plot.getX(), plot.getRight());

    for (const auto hz : { 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 })
        g.drawVerticalLine (juce::roundToInt (xForHz (plot, hz)), plot.getY(), plot.getBottom());

    // The level curve, smoothed through the midpoints of the band centres.
    juce::Path curve;
    curve.startNewSubPath (plot.getBottomLeft());
    auto previous = bandPoint (plot, 0, level[0]);
    curve.lineTo (previous);

    for (int b = 1; b < numBands; ++b)
    {
        const auto point = bandPoint (plot, b, level[(size_t) b]);
        // The previous centre is the control point and the midpoint the end, so neighbouring
        // pieces join without a corner and inner centres pull the curve without lying on it.
        curve.quadraticTo (previous, (previous + point) * 0.5f);
        previous = point;
    }

    curve.lineTo (previous);
    curve.lineTo (plot.getBottomRight());
    curve.closeSubPath();
    g.setColour (KalvoTheme::mixerShadeB().withAlpha (0.15f));
    g.fillPath (curve);
    g.setColour (KalvoTheme::mixerShadeB().withAlpha (0.6f));
    g.strokePath (curve, juce::PathStrokeType (1.5f));

    juce::Path peaks;

    for (int b = 0; b < numBands; ++b)
    {
        if (peak[(size_t) b] < minPeakShown)
            continue;

        const auto point = bandPoint (plot, b, peak[(size_t) b]);

        if (peaks.isEmpty())
            peaks.startNewSubPath (point);
        else
            peaks.lineTo (point);
    }

    if (! peaks.isEmpty())
    {
        g.setColour (KalvoTheme::mixerShadeB().withAlpha (0.7f));
        g.strokePath (peaks, juce::PathStrokeType (1.0f));
    }

    g.setColour (KalvoTheme::textDim());
    g.setFont (KalvoLookAndFeel::getUiFont (9.0f, 1));

    for (int dB = -10; dB >= -80; dB -= 10)
    {
        const auto y = yForLevel (plot, StripSpectrumAnalyser::levelForDecibels ((float) dB));
        g.drawText (juce::String (dB), juce::Rectangle<float> ((float) area.getX() + 2.0f, y - 6.0f, 30.0f, 12.0f),
                    juce::Justification::centredRight, false);
    }

    const std::pair<double, const char*> labels[] = { { 50.0, "50" },   { 100.0, "100" },  { 200.0, "200" },
                                                      { 500.0, "500" }, { 1000.0, "1k" },  { 2000.0, "2k" },
                                                      { 5000.0, "5k" }, { 10000.0, "10k" } };

    for (const auto& [hz, text] : labels)
        g.drawText (text, juce::Rectangle<float> (xForHz (plot, hz) - 14.0f, plot.getBottom() + 2.0f, 28.0f, 14.0f),
                    juce::Justification::centred, false);
}

} // namespace kalvo::mixerSpectrum
