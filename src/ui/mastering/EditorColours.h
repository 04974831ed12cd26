#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo::mastering::editorColours
{

/** The mastering editor's colours, read from the look and feel by JUCE colour id. */
juce::Colour text (const juce::Component&);
juce::Colour accent (const juce::Component&);
juce::Colour background (const juce::Component&);
/** Text at 0.65, or the look and feel's dim text colour where it sets one. */
juce::Colour dimText (const juce::Component&);
/** Text at 0.12, or the look and feel's hairline colour where it sets one. */
juce::Colour hairline (const juce::Component&);
/** The theme's own colour id where the component or its look and feel sets it, else the fallback. */
juce::Colour themed (const juce::Component&, int colourId, juce::Colour fallback);

} // namespace kalvo::mastering::editorColours
