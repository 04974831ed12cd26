/*
 * Draws a rounded frame whose fill depends on the lit and hover states, and leaves the content to
 * the derived class through paintContent(). The setters repaint only on a real change, so a card
 * can call them on every refresh.
 */
#include "ui/modulation/GlyphButtonBase.h"

#include "ui/look/KalvoTheme.h"

namespace kalvo
{

void GlyphButtonBase::setLit (bool shouldBeLit)
{
    if (lit != shouldBeLit)
    {
        lit = shouldBeLit;
        repaint();
    }
}

void GlyphButtonBase::setAccent (juce::Colour colour)
{
    if (accent != colour)
    {
        accent = colour;
        repaint();
    }
}

void GlyphButtonBase::paint (juce::Graphics& g)
{
    const auto frame = getLocalBounds().toFloat().reduced (1.0f);
    if (lit)
    {
        // Lit, the content takes the background colour to stand out from the accent fill, and
        // hover makes no difference.
        g.setColour (accent.withAlpha (0.85f));
        g.fillRoundedRectangle (frame, 4.0f);
        paintContent (g, KalvoTheme::background());
        return;
    }
    g.setColour (KalvoTheme::modWidgetTrack().withAlpha (hovered ? 0.5f : 0.25f));
    g.fillRoundedRectangle (frame, 4.0f);
    paintContent (g, KalvoTheme::text());
}

void GlyphButtonBase::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void GlyphButtonBase::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void GlyphButtonBase::mouseUp (const juce::MouseEvent& e)
{
    // An empty std::function throws when called, so onClick is tested too.
    if (! e.mouseWasDraggedSinceMouseDown() && getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

} // namespace kalvo
