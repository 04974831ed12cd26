/*
 * Looks colours up through a component, so the result follows its look and feel, and derives the
 * dim text and hairline fallbacks from the text colour.
 */
#include "ui/mastering/EditorColours.h"

#include "ui/look/KalvoLookAndFeel.h"

namespace kalvo::mastering::editorColours
{

juce::Colour text (const juce::Component& c) { return c.findColour (juce::Label::textColourId); }
juce::Colour accent (const juce::Component& c) { return c.findColour (juce::Slider::thumbColourId); }
juce::Colour background (const juce::Component& c) { return c.findColour (juce::ResizableWindow::backgroundColourId); }

juce::Colour themed (const juce::Component& c, int colourId, juce::Colour fallback)
{
    return findColourOr (c, colourId, fallback);
}

juce::Colour dimText (const juce::Component& c)
{
    // The fallback is computed from the current text colour, so it suits light and dark themes
    // without a fixed value.
    return themed (c, KalvoLookAndFeel::dimTextColourId, text (c).withAlpha (0.65f));
}

juce::Colour hairline (const juce::Component& c)
{
    return themed (c, KalvoLookAndFeel::hairlineColourId, text (c).withAlpha (0.12f));
}

} // namespace kalvo::mastering::editorColours
