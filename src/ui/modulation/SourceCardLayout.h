#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** Fills a card's division chooser with the note-division names (item id = index + 1)
    and shows the division given, without notification. */
void fillNoteDivisionChooser (juce::ComboBox& chooser, int divisionIndex);

/** A card's small secondary-text label. */
void setUpCardLabel (juce::Label& label, const juce::String& text);

/** The two stacked toggles of a card's mode column at the left of a row of height rowHeight;
    answers the column's width. */
int layoutModeColumn (juce::Component& upper, juce::Component& lower, int x, int y, int width, int rowHeight);

/** Two knobs side by side, 4 px below the top of the area, at most maxHeight high. */
void layoutKnobPair (juce::Component& left, juce::Component& right, juce::Rectangle<int> area, int maxHeight);

} // namespace kalvo
