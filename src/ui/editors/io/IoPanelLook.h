#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo::iopanel
{

/** A caption beside a control: dim text, 11 pt. */
void styleCaption (juce::Label& label);
/** A status or hint line: dim text, 10 pt, left and centred. */
void styleStatus (juce::Label& label);
/** A text field's font: 11 pt. */
void styleField (juce::TextEditor& editor);

/** Takes a row of the height from the top of the area, then the gap below it;
    both take what is left when the area is too small. */
juce::Rectangle<int> takeRow (juce::Rectangle<int>& area, int height, int gapBelow = 0);

/** Lays a caption of the width and the control beside it (at most maxWidth,
    0 for the rest of the row) into the row. */
void placeCaptioned (juce::Rectangle<int> row, juce::Label& caption, int captionWidth, juce::Component& control,
                     int maxWidth = 0);

} // namespace kalvo::iopanel
