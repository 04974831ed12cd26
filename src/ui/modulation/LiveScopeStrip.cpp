#include "ui/modulation/LiveScopeStrip.h"

#include "ui/look/KalvoTheme.h"

#include <cstring>

namespace kalvo
{

LiveScopeStrip::LiveScopeStrip (std::function<float()> source, juce::Colour colour)
    : valueSource (std::move (source)), traceColour (colour)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (true);
    UiFrameClock::Pump::instance().addListener (this, sampleRateHz);
}

LiveScopeStrip::~LiveScopeStrip() { UiFrameClock::Pump::instance().removeListener (this); }

void LiveScopeStrip::alphaChanged()
{
    setOpaque (getAlpha() >= 1.0f);
    traceValid = false;
}

void LiveScopeStrip::lookAndFeelChanged()
{
    traceValid = false;
    repaint();
}

void LiveScopeStrip::setTraceColour (juce::Colour colour)
{
    if (colour == traceColour)
        return;
    traceColour = colour;
    traceValid = false;
    repaint();
}

void LiveScopeStrip::setBipolar (bool shouldBeBipolar)
{
    if (bipolar == shouldBeBipolar)
        return;
    bipolar = shouldBeBipolar;
    traceValid = false;
    repaint();
}

void LiveScopeStrip::frameTick()
{
    if (valueSource == nullptr)
        return;

    const auto previous = getSample (numSamples - 1);
    const auto value = juce::jlimit (-1.0f, 1.0f, valueSource());
    samples[(size_t) writeIndex] = value;
    writeIndex = (writeIndex + 1) % numSamples;

    // Out of sight (scrolled out of a viewport) it only samples; paint draws the
    // trace from the samples again once it shows.
    if (isClippedOut())
    {
        traceValid = false;
        return;
    }

    if (! traceValid)
    {
        repaint();
        return;
    }

    // Once every column shows the same steady value, scrolling it changes no pixel.
    const auto wasUniform = steadyColumns >= traceColumns;
    // The steady columns move left by the shift and the redrawn ones at the right join them.
    const auto shift = scrollTrace (rowOf (previous), rowOf (value));
    steadyColumns = value == previous ? juce::jmin (traceColumns, juce::jmax (steadyColumns + shift, 1)) : 0;

    if (! (wasUniform && value == previous))
        repaint();
}

bool LiveScopeStrip::isClippedOut() const
{
    auto area = getLocalBounds();
    for (auto* c = static_cast<const juce::Component*> (this); c->getParentComponent() != nullptr;
         c = c->getParentComponent())
    {
        if (c->isTransformed())
            return false;
        area = (area + c->getPosition()).getIntersection (c->getParentComponent()->getLocalBounds());
        if (area.isEmpty())
            return true;
    }
    return false;
}

int LiveScopeStrip::scrollTrace (float previousRow, float newestRow)
{
    // The samples lie (width - 1) / 255 columns apart: the trace area scrolls by the
    // whole columns that adds up to; the columns it opens get their background back
    // and the newest segment. The background is the same in every column there.
    // The trace's edge reaches one row into the inset above and below: those rows move too.
    scrollRemainder += (double) (traceColumns - 1) / (double) (numSamples - 1);
    const auto shift = juce::jlimit (0, traceColumns, (int) scrollRemainder);
    scrollRemainder -= shift;
    const auto fresh = juce::jmax (1, shift);
    const auto top = traceInset - 1;
    const auto rows = juce::jmin (traceRows + 2, getHeight() - top);
    if (shift > 0 && shift < traceColumns)
        stripImage.moveImageSection (traceInset, top, traceInset + shift, top, traceColumns - shift, rows);

    // Both images share size and format: the fresh columns' background is copied byte for byte.
    const auto firstFresh = traceColumns - fresh;
    {
        const juce::Image::BitmapData from (backgroundImage, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (stripImage, juce::Image::BitmapData::readWrite);
        for (int y = top; y < top + rows; ++y)
            std::memcpy (to.getPixelPointer (traceInset + firstFresh, y),
                         from.getPixelPointer (traceInset + firstFresh, y), (size_t) (fresh * to.pixelStride));
    }
    for (int k = 0; k < fresh; ++k)
        drawColumn (*traceGraphics, firstFresh + k, k == 0 ? previousRow : newestRow, newestRow);
    return shift;
}

void LiveScopeStrip::resized() { traceValid = false; }

float LiveScopeStrip::rowOf (float s) const noexcept
{
    const auto rows = (float) traceRows;
    return bipolar ? rows * (1.0f - (s + 1.0f) / 2.0f) : rows * (1.0f - juce::jlimit (0.0f, 1.0f, s));
}

float LiveScopeStrip::baselineRow() const noexcept { return bipolar ? (float) traceRows / 2.0f : (float) traceRows; }

void LiveScopeStrip::drawColumn (juce::Graphics& g, int column, float previousRow, float row) const
{
    const auto left = (float) column;
    const auto baseline = baselineRow();
    g.setColour (traceColour.withAlpha (0.2f));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (left, juce::jmin (row, baseline), left + 1.0f,
                                                            juce::jmax (row, baseline)));

    // The trace, 1.4 px thick: this column spans from halfway to the previous sample to this one.
    const auto from = (previousRow + row) / 2.0f;
    g.setColour (traceColour);
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (left, juce::jmin (from, row) - 0.7f, left + 1.0f,
                                                            juce::jmax (from, row) + 0.7f));
}

void LiveScopeStrip::paintBackground (juce::Graphics& g) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (isOpaque())
        g.fillAll (KalvoTheme::surface());
    g.setColour (KalvoTheme::modPanelBackground().withAlpha (0.6f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    if (bipolar)
    {
        g.setColour (KalvoTheme::modWidgetTrack().withAlpha (0.5f));
        const auto centre = (float) (int) (h / 2.0f);
        g.drawLine (2.0f, centre, w - 2.0f, centre);
    }
}

void LiveScopeStrip::redrawTrace()
{
    const auto w = getWidth(), h = getHeight();
    traceColumns = juce::jmax (1, w - 2 * traceInset);
    traceRows = juce::jmax (1, h - 2 * traceInset);

    // Opaque, the strip is one RGB image that paint copies as it is.
    const auto format = isOpaque() ? juce::Image::RGB : juce::Image::ARGB;
    backgroundImage = juce::Image (format, w, h, true);
    {
        juce::Graphics g (backgroundImage);
        paintBackground (g);
    }
    stripImage = backgroundImage.createCopy();

    // Kept for the ticks, so none of them builds a drawing context.
    traceGraphics = std::make_unique<juce::Graphics> (stripImage);
    auto& g = *traceGraphics;
    g.setOrigin (traceInset, traceInset);
    auto previousRow = rowOf (getSample (0));
    for (int x = 0; x < traceColumns; ++x)
    {
        const auto age =
            traceColumns > 1 ? (x * (numSamples - 1) + (traceColumns - 1) / 2) / (traceColumns - 1) : numSamples - 1;
        const auto row = rowOf (getSample (age));
        drawColumn (g, x, previousRow, row);
        previousRow = row;
    }
    scrollRemainder = 0.0;
    steadyColumns = 0;
    traceValid = true;
}

void LiveScopeStrip::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    if (! traceValid)
        redrawTrace();
    g.setOpacity (1.0f);
    g.drawImageAt (stripImage, 0, 0);
}

} // namespace kalvo
