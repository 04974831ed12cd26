/*
 * Draws a Granular node's waveform with its position line, scatter band and grain count on top. A
 * shared frame clock calls frameTick, which asks for a repaint, and paint then reads everything
 * afresh from the node, so no copy of its values can go stale. Positions are fractions of the
 * whole audio and are scaled to the width of getArea only when drawn.
 */
#include "ui/editors/samples/GranularWaveformDisplay.h"

#include "composition/sampling/Granular.h"
#include "ui/look/FontCache.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <bit>

namespace kalvo
{

GranularWaveformDisplay::GranularWaveformDisplay()
{
    setTitle ("Granular Waveform");
    setDescription ("Granular synthesis waveform display");
    UiFrameClock::Pump::instance().addListener (this, frameHz);
}

// Pairs with addListener in the constructor: the pump must not go on calling a destroyed
// component.
GranularWaveformDisplay::~GranularWaveformDisplay() { UiFrameClock::Pump::instance().removeListener (this); }

juce::Rectangle<float> GranularWaveformDisplay::getArea() const
{
    auto r = getLocalBounds().toFloat().reduced (1.0f);
    return r.withSize (std::max (0.0f, r.getWidth()), std::max (0.0f, r.getHeight()));
}

float GranularWaveformDisplay::effectiveValue (const Granular& node, const char* parameterId, float fallback)
{
    const auto* p = node.findParameter (parameterId);

    if (p == nullptr)
        return fallback;

    // The sum is limited, not its parts: in a range of 0 to 1, a value of 0.9 with an offset of
    // 0.3 gives 1.
    return juce::jlimit (p->minimum, p->maximum, p->getValue() + p->getModulationOffset());
}

juce::Range<float> GranularWaveformDisplay::scatterBand (float position, float scatter)
{
    // Written as a negated comparison so that a NaN scatter also gives an empty band.
    if (! (scatter > 0.01f))
        return {};

    // The scatter is the full width of the band, half on each side, and each end is cut off at the
    // edge: position 0.1 with scatter 0.4 gives 0 to 0.3, not -0.1 to 0.3.
    return { juce::jlimit (0.0f, 1.0f, position - scatter * 0.5f),
             juce::jlimit (0.0f, 1.0f, position + scatter * 0.5f) };
}

juce::Colour GranularWaveformDisplay::markColour()
{
    // The granular type has no colour slot of its own; its marks take type 11's.
    return KalvoTheme::nodeTypeColour (11);
}

void GranularWaveformDisplay::frameTick()
{
    // Modulation and the voice mask are polled, so the display repaints on each tick and not just
    // after an edit.
    if (node() != nullptr)
        repaint();
}

void GranularWaveformDisplay::paint (juce::Graphics& g)
{
    const auto r = getArea();
    g.setColour (ThumbnailPeakCache::panelFill (*this));
    g.fillRoundedRectangle (r, 4.0f);

    auto* n = node();

    if (n == nullptr)
        return;

    auto& thumbnail = n->getThumbnail();
    const auto total = thumbnail.getTotalLength();

    if (! (total > 0.0))
    {
        g.setColour (KalvoTheme::textDim());
        g.setFont (12.0f);
        g.drawFittedText ("No Audio Loaded", r.toNearestInt(), juce::Justification::centred, 1);
        return;
    }

    peaks.draw (g, thumbnail, r.toNearestInt(), { 0.0, total }, KalvoTheme::waveform());

    const auto colour = markColour();
    const auto hasPosition = n->findParameter ("position") != nullptr;
    const auto position = effectiveValue (*n, "position", 0.5f);

    if (hasPosition && n->findParameter ("scatter") != nullptr)
    {
        // Built around the modulated position, so the band moves with the line.
        const auto band = scatterBand (position, effectiveValue (*n, "scatter", 0.0f));

        if (! band.isEmpty())
        {
            g.setColour (colour.withAlpha (0.15f));
            g.fillRect (juce::Rectangle<float> (r.getX() + r.getWidth() * band.getStart(), r.getY(),
                                                r.getWidth() * band.getLength(), r.getHeight()));
        }
    }

    if (hasPosition)
    {
        g.setColour (colour.withAlpha (0.8f));
        // One pixel to the left of the position, so the line, 2 wide, is centred on it.
        g.fillRect (juce::Rectangle<float> (r.getX() + r.getWidth() * position - 1.0f, r.getY(), 2.0f, r.getHeight()));
    }

    // Each set bit counts as one grain: a mask of binary 1011 shows 3. Relaxed order is enough
    // because the number is only displayed and no other data is read on the strength of it.
    const auto grains = std::popcount (n->activeVoiceMask->load (std::memory_order_relaxed));
    const auto dimId = KalvoLookAndFeel::dimTextColourId;
    // findColour has no useful answer for an id that is set nowhere, so a faded label colour
    // stands in unless the component or its look and feel defines the dim one.
    g.setColour (isColourSpecified (dimId) || getLookAndFeel().isColourSpecified (dimId)
                     ? findColour (dimId)
                     : findColour (juce::Label::textColourId).withAlpha (0.65f));
    g.setFont (getCachedFont (11.0f, juce::Font::plain));
    const auto text = juce::Rectangle<float> (r.getX() + 12.0f, r.getY() + 12.0f, std::max (0.0f, r.getWidth() - 24.0f),
                                              juce::jlimit (0.0f, 18.0f, r.getHeight() - 24.0f));
    g.drawText (juce::String (grains) + " active grains", text, juce::Justification::topRight, true);
}

} // namespace kalvo
