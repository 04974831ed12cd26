/*
 * Gives the node editor panels of this folder a common text style and cuts their content area into
 * rows from the top down.
 */
#include "ui/editors/io/IoPanelLook.h"

#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo::iopanel
{

void styleCaption (juce::Label& label)
{
    label.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    label.setFont (KalvoLookAndFeel::getUiFont (11.0f, 1));
}

void styleStatus (juce::Label& label)
{
    label.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    label.setFont (KalvoLookAndFeel::getUiFont (10.0f, 1));
    label.setJustificationType (juce::Justification::centredLeft);
}

void styleField (juce::TextEditor& editor) { editor.setFont (KalvoLookAndFeel::getUiFont (11.0f, 1)); }

juce::Rectangle<int> takeRow (juce::Rectangle<int>& area, int height, int gapBelow)
{
    // The area is changed in place, so successive calls stack rows. With 40 pixels left, a row of
    // 24 and a gap of 6 leave 10, and the next row of 24 gets just those 10.
    const auto row = area.removeFromTop (height);
    area.removeFromTop (gapBelow);
    return row;
}

void placeCaptioned (juce::Rectangle<int> row, juce::Label& caption, int captionWidth, juce::Component& control,
                     int maxWidth)
{
    caption.setBounds (row.removeFromLeft (captionWidth));
    control.setBounds (maxWidth > 0 ? row.removeFromLeft (maxWidth) : row);
}

} // namespace kalvo::iopanel
