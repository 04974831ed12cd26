#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** Shows the tooltips of popup-menu items (TooltipMenuItem) and no others: a
    menu is a window of its own, which the main window's tooltip window does
    not look into. Message thread. */
class MenuTooltipWindow : public juce::TooltipWindow
{
public:
    static constexpr int delayMs = 500;

    MenuTooltipWindow();

    juce::String getTipFor (juce::Component&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuTooltipWindow)
};

} // namespace kalvo
