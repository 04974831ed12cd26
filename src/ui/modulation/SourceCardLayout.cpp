/*
 * Holds the setup and geometry helpers that source cards share; they keep no state and limit
 * widths so that small areas do not turn negative.
 */
#include "ui/modulation/SourceCardLayout.h"

#include "composition/modulation/NoteDivision.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

void fillNoteDivisionChooser (juce::ComboBox& chooser, int divisionIndex)
{
    chooser.clear (juce::dontSendNotification);
    const auto& names = NoteDivision::getNames();
    for (int i = 0; i < names.size(); ++i)
        chooser.addItem (names[i], i + 1);
    // Ids are offset by one because a ComboBox reads id 0 as no selection; division 0 has id 1,
    // and an index of -1 selects nothing.
    chooser.setSelectedId (divisionIndex + 1, juce::dontSendNotification);
}

void setUpCardLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (KalvoLookAndFeel::getUiFont (11.0f, 2));
    label.setColour (juce::Label::textColourId, KalvoTheme::textDim());
}

int layoutModeColumn (juce::Component& upper, juce::Component& lower, int x, int y, int width, int rowHeight)
{
    const auto u = juce::jmin (width, 52);
    // The lower toggle gets the odd pixel: a row of 61 gives heights of 26 and 27. The width
    // answered includes the margins, so the next content can start at x plus it.
    const auto half = rowHeight / 2;
    upper.setBounds (x + 2, y + 2, juce::jmax (0, u - 4), juce::jmax (0, half - 4));
    lower.setBounds (x + 2, y + 2 + half, juce::jmax (0, u - 4), juce::jmax (0, rowHeight - half - 4));
    return u;
}

void layoutKnobPair (juce::Component& left, juce::Component& right, juce::Rectangle<int> area, int maxHeight)
{
    const auto x = area.getX(), w = area.getWidth();
    // Limited to the area's height, so the knob height cannot fall below zero in a flat area.
    const auto gap = juce::jmin (4, area.getHeight());
    const auto y = area.getY() + gap;
    const auto height = juce::jmin (area.getHeight() - gap, maxHeight);
    left.setBounds (x + 4, y, juce::jmax (0, w / 2 - 8), height);
    right.setBounds (x + w / 2 + 4, y, juce::jmax (0, w - w / 2 - 8), height);
}

} // namespace kalvo
