#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kalvo
{

/** The layout and look the settings panels share (MIDI, OSC, plug-in folders,
    keyboard shortcuts, audio export): content inset 12 px; section headings 14 px
    high in the UI font at 12 points, weight 3, dim, with a 1 px rule from 8 px
    right of the heading's text to the right edge, 20 px above every heading but
    the first and 8 px below; labelled rows 28 px high with a 150 px label column,
    an 8 px gap and a 24 px control; bottom buttons 84 px wide in a 26 px row.

    Each layout step takes its piece from the top of the area it is given and
    takes only what is left when the panel is too small. Message thread. */
namespace settingsLayout
{
inline constexpr int inset = 12;
inline constexpr int headingHeight = 14, gapAboveHeading = 20, gapBelowHeading = 8;
inline constexpr int rowHeight = 28, labelWidth = 150, labelGap = 8, controlHeight = 24, gapAfterRow = 6;
inline constexpr int buttonWidth = 84, buttonRowHeight = 26;
inline constexpr float listCornerRadius = 4.0f;

void styleHeading (juce::Label&);
/** A row label: 13 points, weight 1, right-justified. */
void styleRowLabel (juce::Label&);
/** Sets the heading's and row labels' dim colour again (lookAndFeelChanged). */
void applyDimText (std::initializer_list<juce::Label*>);

/** Places a heading and records its rule; first is the panel's first heading. */
void layOutHeading (juce::Label& heading, juce::Rectangle<int>& area, bool first,
                    std::vector<juce::Rectangle<int>>& rules);
/** The rule of a heading in a row: from 8 px right of its text to the row's right edge,
    7 px below the row's top, when the text leaves room for it. */
void addHeadingRule (const juce::Label& heading, juce::Rectangle<int> row, std::vector<juce::Rectangle<int>>& rules);

/** A labelled row: the label up to 150 px, 8 px gap, the control 24 px high centred
    in the row and at most maxControlWidth wide; then the gap below. */
void layOutRow (juce::Label& label, juce::Component& control, juce::Rectangle<int>& area, int maxControlWidth,
                int gapBelow = gapAfterRow);

/** Takes the bottom button row (with gapAbove left empty above it) and returns it. */
juce::Rectangle<int> takeButtonRow (juce::Rectangle<int>& area, int gapAbove = 8);

/** The rules, in the primary text colour at alpha 0.12. */
void paintRules (juce::Graphics&, const std::vector<juce::Rectangle<int>>& rules);
/** The frame behind a list box: its bounds grown by 1 px, rounded 4 px, filled with the
    input background and outlined 1 px in the primary text colour at alpha 0.12. */
void paintListFrame (juce::Graphics&, juce::Rectangle<int> listBounds);
} // namespace settingsLayout

} // namespace kalvo
