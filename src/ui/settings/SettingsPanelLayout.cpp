/*
 * Cuts a panel's area into headings, labelled rows and a button row, and paints the rules and list
 * frames that go with them. Each step shrinks the caller's rectangle, so the order of calls is the
 * order on screen. Heading rules are appended to the caller's vector during layout and filled
 * later by paintRules. Nothing here empties that vector, so a panel has to clear it before it lays
 * out again.
 */
#include "ui/settings/SettingsPanelLayout.h"

#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo::settingsLayout
{

namespace
{
constexpr int ruleOffsetY = 7, ruleGap = 8;
}

void styleHeading (juce::Label& heading)
{
    heading.setFont (KalvoLookAndFeel::getUiFont (12.0f, 3));
    // Without a border the text starts at the row's left edge, which is where addHeadingRule
    // starts measuring.
    heading.setBorderSize ({});
    heading.setJustificationType (juce::Justification::centredLeft);
    heading.setColour (juce::Label::textColourId, KalvoTheme::textDim());
}

void styleRowLabel (juce::Label& label)
{
    label.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    label.setBorderSize ({});
    label.setJustificationType (juce::Justification::centredRight);
    label.setColour (juce::Label::textColourId, KalvoTheme::textDim());
}

void applyDimText (std::initializer_list<juce::Label*> labels)
{
    for (auto* label : labels)
        label->setColour (juce::Label::textColourId, KalvoTheme::textDim());
}

void addHeadingRule (const juce::Label& heading, juce::Rectangle<int> row, std::vector<juce::Rectangle<int>>& rules)
{
    const auto textWidth = juce::roundToInt (heading.getFont().getStringWidthFloat (heading.getText()));
    // A row from x 12 to 488 with 60 px of text gets a rule from 80, 408 px wide.
    const auto ruleLeft = row.getX() + textWidth + ruleGap;

    if (ruleLeft < row.getRight())
        rules.push_back ({ ruleLeft, row.getY() + ruleOffsetY, row.getRight() - ruleLeft, 1 });
}

void layOutHeading (juce::Label& heading, juce::Rectangle<int>& area, bool first,
                    std::vector<juce::Rectangle<int>>& rules)
{
    if (! first)
        area.removeFromTop (gapAboveHeading);

    const auto row = area.removeFromTop (headingHeight);
    heading.setBounds (row);
    addHeadingRule (heading, row, rules);
    area.removeFromTop (gapBelowHeading);
}

void layOutRow (juce::Label& label, juce::Component& control, juce::Rectangle<int>& area, int maxControlWidth,
                int gapBelow)
{
    auto row = area.removeFromTop (rowHeight);
    label.setBounds (row.removeFromLeft (labelWidth));
    row.removeFromLeft (labelGap);
    // withWidth keeps the control at the left of its column; centring at that same width then
    // changes only the height and the vertical position.
    control.setBounds (row.withWidth (juce::jmin (row.getWidth(), maxControlWidth))
                           .withSizeKeepingCentre (juce::jmin (row.getWidth(), maxControlWidth),
                                                   juce::jmin (row.getHeight(), controlHeight)));
    area.removeFromTop (gapBelow);
}

juce::Rectangle<int> takeButtonRow (juce::Rectangle<int>& area, int gapAbove)
{
    auto row = area.removeFromBottom (buttonRowHeight);
    area.removeFromBottom (gapAbove);
    return row;
}

void paintRules (juce::Graphics& g, const std::vector<juce::Rectangle<int>>& rules)
{
    g.setColour (KalvoTheme::textTint12());

    for (const auto& r : rules)
        g.fillRect (r);
}

void paintListFrame (juce::Graphics& g, juce::Rectangle<int> listBounds)
{
    const auto frame = listBounds.expanded (1).toFloat();
    g.setColour (KalvoTheme::inputBackground());
    g.fillRoundedRectangle (frame, listCornerRadius);
    g.setColour (KalvoTheme::textTint12());
    // Half a pixel inwards, the 1 px outline stays within the filled frame.
    g.drawRoundedRectangle (frame.reduced (0.5f), listCornerRadius, 1.0f);
}

} // namespace kalvo::settingsLayout
