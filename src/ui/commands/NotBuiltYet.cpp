/*
 * Looks menu ids up by linear search in one function-local static list; that list is empty, so
 * findMenuItem returns null for every id.
 */
#include "ui/commands/NotBuiltYet.h"

#include "ui/commands/MenuContents.h"

namespace kalvo
{

const std::vector<NotBuiltYet::Action>& NotBuiltYet::getActions()
{
    static const std::vector<Action> actions {};
    return actions;
}

const NotBuiltYet::Action* NotBuiltYet::findMenuItem (int menuId)
{
    for (const auto& a : getActions())
        if (a.menuId == menuId)
            return &a;

    return nullptr;
}

} // namespace kalvo
