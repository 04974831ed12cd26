/*
 * Paints one chain tile back to front: fill, outline, the top row with number, state and padlock,
 * then the module name in the space left below. What it shows comes from the public members, the
 * toggle state and the hover flag, so a changed member appears only after a repaint.
 */
#include "ui/mastering/ModuleTile.h"

#include "audio/mastering/MasteringState.h"
#include "ui/look/FontCache.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/mastering/EditorColours.h"

namespace kalvo::mastering
{

void ModuleTile::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    namespace ec = editorColours;
    const auto bounds = getLocalBounds().toFloat();
    // The tile sits 3 px in from the sides and 1 px from top and bottom; the jmax calls keep a
    // component narrower than 6 px from giving a negative width.
    const auto b =
        juce::Rectangle<float> (bounds.getX() + 3.0f, bounds.getY() + 1.0f, juce::jmax (0.0f, bounds.getWidth() - 6.0f),
                                juce::jmax (0.0f, bounds.getHeight() - 2.0f));
    const auto selected = getToggleState();
    const auto txt = ec::text (*this), bg = ec::background (*this);

    g.setColour (selected ? ec::themed (*this, KalvoLookAndFeel::raisedColourId, bg.interpolatedWith (txt, 0.10f))
                          : ec::themed (*this, KalvoLookAndFeel::panelColourId, bg.interpolatedWith (txt, 0.04f)));
    g.fillRoundedRectangle (b, 4.0f);

    if (selected || mouseOver)
    {
        g.setColour (selected ? ec::accent (*this) : ec::hairline (*this));
        // Half a pixel inwards, so the 1 px stroke stays inside the filled tile.
        g.drawRoundedRectangle (b.reduced (0.5f), 4.0f, 1.0f);
    }

    auto inner = juce::Rectangle<float> (b.getX() + 9.0f, b.getY() + 6.0f, juce::jmax (0.0f, b.getWidth() - 18.0f),
                                         juce::jmax (0.0f, b.getHeight() - 12.0f));
    auto top = inner.removeFromTop (juce::jmin (15.0f, inner.getHeight()));
    const auto topRight = top.getRight(), topCentreY = top.getCentreY();

    g.setFont (getCachedFont (10.0f, juce::Font::plain));
    g.setColour (ec::dimText (*this));
    // position counts from 0, so the first tile reads 01.
    g.drawText (juce::String (position + 1).paddedLeft ('0', 2),
                top.removeFromLeft (juce::jmin (20.0f, top.getWidth())), juce::Justification::centredLeft, true);
    g.setColour (moduleEnabled ? ec::accent (*this) : ec::dimText (*this));
    g.drawText (moduleEnabled ? "ON" : "OFF", top, juce::Justification::centredLeft, true);

    if (locked)
    {
        // The padlock hangs from the right end of the row: an outlined shackle first, then a
        // filled body over its lower part.
        const auto bx = topRight - 8.0f;
        g.setColour (ec::dimText (*this));
        g.drawRoundedRectangle (bx - 3.0f, topCentreY - 6.0f, 6.0f, 7.0f, 2.0f, 1.0f);
        g.fillRoundedRectangle (bx - 4.0f, topCentreY - 2.0f, 8.0f, 6.0f, 1.0f);
    }

    g.setColour (txt.withAlpha (moduleEnabled ? 1.0f : 0.55f));
    g.setFont (getCachedFont (getWidth() >= 110 ? 13.0f : 11.0f, selected ? juce::Font::bold : juce::Font::plain));
    g.drawText (moduleDisplayName (moduleIndex), inner, juce::Justification::centredLeft, true);
}

} // namespace kalvo::mastering
