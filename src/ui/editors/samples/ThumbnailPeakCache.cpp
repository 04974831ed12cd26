/*
 * Keeps one rendered image of a thumbnail's peaks and redraws it when something in its key
 * changes; otherwise draw just blits it. A single view is remembered, so alternating between two
 * views through one object would redraw each time.
 */
#include "ui/editors/samples/ThumbnailPeakCache.h"

#include "ui/look/KalvoLookAndFeel.h"

namespace kalvo
{

void ThumbnailPeakCache::draw (juce::Graphics& g, juce::AudioThumbnail& thumbnail, juce::Rectangle<int> area,
                               juce::Range<double> seconds, juce::Colour colour)
{
    if (area.isEmpty())
        return;

    // A thumbnail still loading changes its sample count, which redraws.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const Key now {
        area, seconds, thumbnail.getNumSamplesFinished(), colour.getARGB(), scale, thumbnail.getHashCode()
    };

    if (! (now == key) || ! image.isValid())
    {
        image = juce::Image (juce::Image::ARGB, juce::roundToInt (area.getWidth() * scale),
                             juce::roundToInt (area.getHeight() * scale), true);
        juce::Graphics ig (image);
        ig.addTransform (juce::AffineTransform::scale (scale));
        ig.setColour (colour);
        // The image holds the area alone, so the peaks are drawn from its origin; the blit below
        // puts them in place.
        thumbnail.drawChannels (ig, area.withZeroOrigin(), seconds.getStart(), seconds.getEnd(), 1.0f);
        key = now;
    }

    g.drawImage (image, area.toFloat());
}

juce::Colour ThumbnailPeakCache::panelFill (const juce::Component& c)
{
    const auto id = KalvoLookAndFeel::inputBackgroundColourId;

    // Asks first whether the colour is set, because findColour falls back to black for an id that
    // nobody has specified.
    if (c.isColourSpecified (id) || c.getLookAndFeel().isColourSpecified (id))
        return c.findColour (id);

    return c.findColour (juce::ResizableWindow::backgroundColourId);
}

} // namespace kalvo
