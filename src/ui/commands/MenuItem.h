#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo
{

/** One entry of a menu as a plain value: an item with its id, a separator, or
    a submenu with its children. command names the shortcut whose key the item
    shows (empty for none). */
struct MenuItem
{
    enum class Kind
    {
        item,
        separator,
        submenu
    };

    Kind kind = Kind::item;
    int id = 0;
    juce::String text;
    juce::String command;
    bool enabled = true;
    bool ticked = false;
    std::vector<MenuItem> children;

    /** The first item (at any depth) with this id, or null. */
    const MenuItem* find (int itemId) const;
    /** The first submenu (at any depth) with this text, or null. */
    const MenuItem* findSubmenu (const juce::String& title) const;
};

using MenuItems = std::vector<MenuItem>;

/** The first item with this id in a list (at any depth), or null. */
const MenuItem* findMenuItem (const MenuItems& items, int itemId);
/** The first submenu with this title in a list (at any depth), or null. */
const MenuItem* findSubmenu (const MenuItems& items, const juce::String& title);

} // namespace kalvo
