/*
 * Keeps a row of buttons in step with a list of texts and reports clicks by index. An update
 * rebuilds the buttons if the texts differ, then sets the toggle states silently, so a refresh
 * does not call onSelect.
 */
#include "ui/mastering/ChoiceStrip.h"

#include "ui/look/ButtonRole.h"

namespace kalvo::mastering
{

void ChoiceStrip::update (const juce::StringArray& newItems, int selected)
{
    if (newItems != items)
    {
        items = newItems;
        buttons.clear();

        for (int i = 0; i < items.size(); ++i)
        {
            auto& b = *buttons.emplace_back (std::make_unique<EditorTab> (items[i]));
            setButtonRole (b, 6);
            // The captured index stays valid because any change to the texts recreates all
            // buttons.
            b.onClick = [this, i]
            {
                if (onSelect)
                    onSelect (i);
            };
            addAndMakeVisible (b);
        }

        resized();
    }

    for (int i = 0; i < (int) buttons.size(); ++i)
        buttons[(size_t) i]->setToggleState (i == selected, juce::dontSendNotification);
}

void ChoiceStrip::resized()
{
    if (buttons.empty())
        return;

    auto area = getLocalBounds();
    // Integer division leaves spare pixels at the right: 100 pixels for three buttons gives 33
    // each and 1 unused.
    const auto cell = area.getWidth() / (int) buttons.size();

    for (auto& b : buttons)
    {
        const auto c = area.removeFromLeft (juce::jmin (cell, area.getWidth()));
        b->setBounds (c.getX() + 3, c.getY() + 1, juce::jmax (0, c.getWidth() - 6), juce::jmax (0, c.getHeight() - 2));
    }
}

} // namespace kalvo::mastering
