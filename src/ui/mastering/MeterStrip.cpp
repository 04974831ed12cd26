/*
 * Splits the strip into three equal columns and prints a heading over a number in each, from the
 * meters and the pause flag as they stand at paint time. Nothing here asks for a repaint, so
 * whoever writes those members has to.
 */
#include "ui/mastering/MeterStrip.h"

#include "audio/mastering/MasteringState.h"
#include "ui/look/FontCache.h"
#include "ui/mastering/EditorColours.h"

#include <cmath>

namespace kalvo::mastering
{

juce::String MeterStrip::formatMeter (float value)
{
    // NaN would pass the comparison alone, hence the finite test; exactly -90 also shows the dash.
    if (! std::isfinite (value) || value <= -90.0f)
        return "-";

    return juce::String (value, 1);
}

void MeterStrip::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    const auto columnWidth = r.getWidth() / 3.0f;
    const auto top = r.getY() + 1.0f;
    const auto avail = juce::jmax (0.0f, r.getHeight() - 2.0f);
    // The heading takes its 15 pixels first and the value gets the rest: a height of 40 leaves 38,
    // split into 15 and 23.
    const auto headingHeight = juce::jmin (15.0f, avail);
    const auto valueHeight = avail - headingHeight;
    const auto txt = editorColours::text (*this);

    const juce::String headings[] { paused ? "METERS PAUSED" : "SHORT LUFS", "TRUE PEAK", "LIMITING" };
    const juce::String values[] { paused ? "-" : formatMeter (meters.shortTermLufs),
                                  paused ? "-" : formatMeter (meters.truePeakDb),
                                  paused ? "-" : juce::String (meters.moduleGainDb[maximizerModule], 1) };

    auto remaining = r;
    for (int i = 0; i < 3; ++i)
    {
        // Rounding could make the third column slightly wider than what is left, so the width is
        // capped.
        const auto column = remaining.removeFromLeft (juce::jmin (columnWidth, remaining.getWidth()));
        const auto x = column.getX() + 4.0f, w = juce::jmax (0.0f, columnWidth - 8.0f);

        g.setColour (txt.withAlpha (0.65f));
        g.setFont (getCachedFont (10.0f, juce::Font::plain));
        g.drawText (headings[i], juce::Rectangle<float> (x, top, w, headingHeight), juce::Justification::centred, true);

        // Only true peak, column 1, can warn, and exactly 0 does not count as over.
        const auto over = i == 1 && ! paused && meters.truePeakDb > 0.0f;
        g.setColour (over ? juce::Colours::orangered : txt);
        g.setFont (getCachedFont (18.0f, juce::Font::bold));
        g.drawText (values[i], juce::Rectangle<float> (x, top + headingHeight, w, valueHeight),
                    juce::Justification::centredTop, true);
    }

    g.setColour (editorColours::accent (*this).withAlpha (0.2f));
    g.fillRect (0.0f, (float) getHeight() - 1.0f, (float) getWidth(), 1.0f);
}

} // namespace kalvo::mastering
