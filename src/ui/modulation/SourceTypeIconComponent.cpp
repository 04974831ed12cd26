/*
 * Draws a source kind's icon either as a small filled curve or as a glyph of the icon font, and
 * supplies the colour that goes with a source. The component only remembers code and colour and
 * passes them to the drawing function when it paints.
 */
#include "ui/modulation/SourceTypeIconComponent.h"

#include "composition/modulation/ModSource.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

namespace
{
void drawShape (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                std::initializer_list<juce::Point<float>> fractions, bool closeUnderneath)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    juce::Path line;
    for (auto f : fractions)
    {
        const juce::Point<float> p (x + f.x * w, y + f.y * h);
        if (line.isEmpty())
            line.startNewSubPath (p);
        else
            line.lineTo (p);
    }

    // The fill works on a copy, so that closing it adds no edge to the stroked line.
    auto filled = line;
    // A curve whose ends lie high needs the bottom corners added, or closing would join the ends
    // straight across and fill the dip instead of the area underneath.
    if (closeUnderneath)
    {
        filled.lineTo (x + 0.95f * w, y + 0.95f * h);
        filled.lineTo (x + 0.05f * w, y + 0.95f * h);
    }
    filled.closeSubPath();

    g.setColour (colour.withAlpha (0.35f));
    g.fillPath (filled);
    g.setColour (colour);
    // The stroke grows with the icon, 2.16 px for a 24 px box, but stays at 1.4 px below about 16
    // px so that small icons remain legible.
    g.strokePath (line, juce::PathStrokeType (juce::jmax (1.4f, 0.09f * juce::jmin (w, h)),
                                              juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

void drawSourceTypeIcon (juce::Graphics& g, juce::Rectangle<float> area, int typeCode, juce::Colour colour)
{
    // The two kinds drawn as shapes return before the glyph table is consulted.
    if (typeCode == ModSource::envelope)
        return drawShape (g, area, colour,
                          { { 0.05f, 0.92f }, { 0.25f, 0.10f }, { 0.45f, 0.45f }, { 0.70f, 0.45f }, { 0.95f, 0.92f } },
                          false);
    if (typeCode == ModSource::audioSidechain)
        return drawShape (g, area, colour,
                          { { 0.05f, 0.25f }, { 0.30f, 0.25f }, { 0.45f, 0.85f }, { 0.60f, 0.85f }, { 0.95f, 0.25f } },
                          true);

    static constexpr juce::juce_wchar glyphs[] = { 0xE176, 0,      0xE8F3, 0xE043, 0xE1B8, 0,
                                                   0xE429, 0xE521, 0xE86F, 0xE63E, 0xE922 };
    // The table has eleven entries, so codes 0 to 10 pass; the -1 of a card without a source draws
    // nothing.
    if (typeCode < 0 || typeCode >= (int) std::size (glyphs))
        return;

    g.setColour (colour);
    g.setFont (KalvoLookAndFeel::getIconFont (juce::jmin (area.getWidth(), area.getHeight())));
    g.drawText (juce::String::charToString (glyphs[typeCode]), area, juce::Justification::centred, false);
}

juce::Colour sourceColour (const ModSource* source)
{
    return source != nullptr ? KalvoTheme::cycleColour (source->getCycleColourIndex()) : KalvoTheme::textDim();
}

// Clicks and hover go to the component behind the icon.
SourceTypeIconComponent::SourceTypeIconComponent() { setInterceptsMouseClicks (false, false); }

void SourceTypeIconComponent::setType (int newTypeCode, juce::Colour newColour)
{
    if (newTypeCode == typeCode && newColour == colour)
        return;
    typeCode = newTypeCode;
    colour = newColour;
    repaint();
}

void SourceTypeIconComponent::paint (juce::Graphics& g)
{
    drawSourceTypeIcon (g, getLocalBounds().toFloat(), typeCode, colour);
}

} // namespace kalvo
