/*
 * Measures and draws a menu item through the current look and feel. The text and shortcut are
 * copied at construction, while the enabled and ticked states are read from the menu's item at
 * each paint.
 */
#include "ui/commands/TooltipMenuItem.h"

namespace kalvo
{

TooltipMenuItem::TooltipMenuItem (const juce::PopupMenu::Item& item, const juce::String& tooltip)
    : text (item.text), shortcutText (item.shortcutKeyDescription)
{
    setTooltip (tooltip);
    setTitle (text);
    setDescription (tooltip);
}

void TooltipMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    // Measured as JUCE measures its own items: the text, a gap and the shortcut.
    const auto measured = shortcutText.isEmpty() ? text : text + "   " + shortcutText;
    getLookAndFeel().getIdealPopupMenuItemSize (measured, false, -1, idealWidth, idealHeight);
}

void TooltipMenuItem::paint (juce::Graphics& g)
{
    const auto* item = getItem();
    // Without an item the entry is drawn enabled and unticked; a disabled one is not highlighted
    // under the pointer.
    const auto enabled = item == nullptr || item->isEnabled;
    const auto ticked = item != nullptr && item->isTicked;

    getLookAndFeel().drawPopupMenuItem (g, getLocalBounds(), false, enabled, enabled && isItemHighlighted(), ticked,
                                        false, text, shortcutText, nullptr, nullptr);
}

} // namespace kalvo
