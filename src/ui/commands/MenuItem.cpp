/*
 * Searches a menu tree depth first: an entry tests itself, then passes its children to the list
 * function, which calls back into the entries and stops at the first match.
 */
#include "ui/commands/MenuItem.h"

namespace kalvo
{

const MenuItem* MenuItem::find (int itemId) const
{
    // Separators and submenus keep id 0 by default, so the kind is tested too.
    if (kind == Kind::item && id == itemId)
        return this;

    return findMenuItem (children, itemId);
}

const MenuItem* MenuItem::findSubmenu (const juce::String& title) const
{
    if (kind == Kind::submenu && text == title)
        return this;

    // Qualified because the member of the same name hides the free function.
    return kalvo::findSubmenu (children, title);
}

const MenuItem* findMenuItem (const MenuItems& items, int itemId)
{
    for (const auto& item : items)
        if (const auto* found = item.find (itemId))
            return found;

    return nullptr;
}

const MenuItem* findSubmenu (const MenuItems& items, const juce::String& title)
{
    for (const auto& item : items)
        if (const auto* found = item.findSubmenu (title))
            return found;

    return nullptr;
}

} // namespace kalvo
