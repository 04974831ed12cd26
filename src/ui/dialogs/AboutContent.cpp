/*
 * Builds a fixed-size page from an icon and a column of centred labels. The constructor decodes
 * the icon and adds the rows from top to bottom through addRow; lookAndFeelChanged later recolours
 * them by index, so their order matters. The labels are child components that draw themselves,
 * which leaves paint the background and the icon.
 */
#include "ui/dialogs/AboutContent.h"

#include "base/AppDataDirectory.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <BinaryData.h>

namespace kalvo
{

AboutContent::AboutContent()
{
    int size = 0;
    // A missing or empty resource leaves the icon invalid, and paint then skips it.
    if (const auto* data = BinaryData::getNamedResource ("app_icon_png", size); data != nullptr && size > 0)
        icon = juce::ImageFileFormat::loadFrom (data, (size_t) size);

    addRow (applicationDisplayName, { 24, 156, 332, 36 }, 28.0f, 4, KalvoTheme::text());
    addRow ("Version " + juce::String (applicationVersion), { 24, 196, 332, 24 }, 14.0f, 1, KalvoTheme::textDim());
    addRow (makerNotice, { 24, 224, 332, 24 }, 13.0f, 1, KalvoTheme::textDim());
    addRow (makerAddress, { 24, 250, 332, 24 }, 13.0f, 1, KalvoTheme::textDim());
    setSize (defaultWidth, defaultHeight);
}

juce::Label& AboutContent::addRow (const juce::String& text, juce::Rectangle<int> bounds, float fontSize, int weight,
                                   juce::Colour colour)
{
    // The array owns the label; adding it as a child does not pass ownership on.
    auto* label = labels.add (new juce::Label ({}, text));
    label->setFont (KalvoLookAndFeel::getUiFont (fontSize, weight));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, colour);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setBounds (bounds);
    addAndMakeVisible (label);
    return *label;
}

void AboutContent::lookAndFeelChanged()
{
    // The name in the primary text colour, the other rows dimmed.
    for (int i = 0; i < labels.size(); ++i)
        labels[i]->setColour (juce::Label::textColourId, i == 0 ? KalvoTheme::text() : KalvoTheme::textDim());
}

void AboutContent::paint (juce::Graphics& g)
{
    g.fillAll (KalvoTheme::surface());

    // An image smaller than the 120-pixel square is centred at its own size, not enlarged.
    if (icon.isValid())
        g.drawImage (icon, juce::Rectangle<float> ((float) iconX, (float) iconY, (float) iconSize, (float) iconSize),
                     juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
}

} // namespace kalvo
