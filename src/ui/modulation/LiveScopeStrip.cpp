#include "ui/modulation/LiveScopeStrip.h"

#include "ui/look/KalvoTheme.h"

namespace kalvo
{

LiveScopeStrip::LiveScopeStrip (std::function<float()> source, juce::Colour colour)
    : valueSource (std::move (source)), traceColour (colour)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (true);
    trace.preallocateSpace (numSamples * 3 + 8);
    fill.preallocateSpace (numSamples * 3 + 16);
    UiFrameClock::Pump::instance().addListener (this, sampleRateHz);
}

LiveScopeStrip::~LiveScopeStrip() { UiFrameClock::Pump::instance().removeListener (this); }

void LiveScopeStrip::alphaChanged() { setOpaque (getAlpha() >= 1.0f); }

void LiveScopeStrip::setTraceColour (juce::Colour colour)
{
    if (colour == traceColour)
        return;
    traceColour = colour;
    repaint();
}

void LiveScopeStrip::setBipolar (bool shouldBeBipolar)
{
    if (bipolar == shouldBeBipolar)
        return;
    bipolar = shouldBeBipolar;
    repaint();
}

void LiveScopeStrip::frameTick()
{
    if (valueSource == nullptr)
        return;

    samples[(size_t) writeIndex] = juce::jlimit (-1.0f, 1.0f, valueSource());
    writeIndex = (writeIndex + 1) % numSamples;
    repaint();
}

void LiveScopeStrip::paint (juce::Graphics& g)
{
    const auto x = 0.0f, y = 0.0f;
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    if (isOpaque())
        g.fillAll (KalvoTheme::surface());
    g.setColour (KalvoTheme::modPanelBackground().withAlpha (0.6f));
    g.fillRoundedRectangle (x, y, w, h, 3.0f);

    if (bipolar)
    {
        g.setColour (KalvoTheme::modWidgetTrack().withAlpha (0.5f));
        const auto centre = (float) (int) (y + h / 2.0f);
        g.drawLine (x + 2.0f, centre, x + w - 2.0f, centre);
    }

    const auto innerHeight = h - 4.0f;
    const auto baseline = bipolar ? y + h / 2.0f : y + h - 2.0f;
    trace.clear();
    fill.clear();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto s = getSample (i);
        const auto px = x + 2.0f + (float) i / (float) (numSamples - 1) * (w - 4.0f);
        const auto py = bipolar ? y + 2.0f + innerHeight * (1.0f - (s + 1.0f) / 2.0f)
                                : y + 2.0f + innerHeight * (1.0f - juce::jlimit (0.0f, 1.0f, s));
        if (i == 0)
        {
            trace.startNewSubPath (px, py);
            fill.startNewSubPath (px, baseline);
        }
        else
            trace.lineTo (px, py);
        fill.lineTo (px, py);
    }

    fill.lineTo (x + w - 2.0f, baseline);
    fill.closeSubPath();

    g.setColour (traceColour.withAlpha (0.2f));
    g.fillPath (fill);
    g.setColour (traceColour);
    g.strokePath (trace, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace kalvo
