#include "ui/commands/MenuTooltipWindow.h"

#include "ui/commands/TooltipMenuItem.h"

namespace kalvo
{

MenuTooltipWindow::MenuTooltipWindow() : juce::TooltipWindow (nullptr, delayMs) {}

juce::String MenuTooltipWindow::getTipFor (juce::Component& c)
{
    // The pointer may rest on a child of the item.
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (auto* item = dynamic_cast<TooltipMenuItem*> (p))
            return juce::TooltipWindow::getTipFor (*item);

    return {};
}

} // namespace kalvo
