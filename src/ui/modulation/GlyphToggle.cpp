/*
 * Draws a short text centred in the button frame, in the colour the base class picks.
 */
#include "ui/modulation/GlyphToggle.h"

#include "ui/look/KalvoLookAndFeel.h"

namespace kalvo
{

GlyphToggle::GlyphToggle (juce::String glyphText) : glyph (std::move (glyphText))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void GlyphToggle::paintContent (juce::Graphics& g, juce::Colour foreground)
{
    g.setColour (foreground);
    // The font follows the frame height up to 14: a button 22 high gives 20 * 0.55 = 11.
    g.setFont (KalvoLookAndFeel::getUiFont (juce::jmin (14.0f, ((float) getHeight() - 2.0f) * 0.55f), 3));
    g.drawText (glyph, getLocalBounds().toFloat().reduced (1.0f), juce::Justification::centred, false);
}

} // namespace kalvo
