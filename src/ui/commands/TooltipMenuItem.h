#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** A plain popup-menu item drawn as the look and feel draws any other, that
    also carries a tooltip (JUCE's menu items have none). MenuTooltipWindow
    shows it. Message thread. */
class TooltipMenuItem : public juce::PopupMenu::CustomComponent, public juce::SettableTooltipClient
{
public:
    /** item: the entry it stands for (its text, shortcut and states are drawn). */
    TooltipMenuItem (const juce::PopupMenu::Item& item, const juce::String& tooltip);

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (juce::Graphics&) override;

private:
    juce::String text, shortcutText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipMenuItem)
};

} // namespace kalvo
