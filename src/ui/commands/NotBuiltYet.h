#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo
{

/** The one list of menu actions whose feature is not built yet: their items
    are disabled, with a tooltip that says why. The actions themselves (still
    reachable through their keys) say so in the status line. An entry goes
    when its feature lands. */
class NotBuiltYet
{
public:
    struct Action
    {
        int menuId;
        const char* reason; // the menu item's tooltip
    };

    static const std::vector<Action>& getActions();
    /** The entry of a menu item id, or null when its feature is built. */
    static const Action* findMenuItem (int menuId);
};

} // namespace kalvo
