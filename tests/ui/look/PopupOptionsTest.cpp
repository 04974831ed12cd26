/*
 * Checks two small helpers for buttons and their menus: the popup options tie a menu to the
 * component it opens at, and the role helper stores a number in the button's own property set.
 */
#include "ui/look/ButtonRole.h"
#include "ui/look/PopupOptions.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST (PopupOptions, AMenuAtAComponentWatchesItForDeletion)
// A watched component that is gone makes JUCE hand the menu's callback 0.
{
    auto button = std::make_unique<juce::TextButton> ("Menu");
    const auto options = popupOptionsFor (button.get());
    EXPECT_EQ (options.getTargetComponent(), button.get());
    EXPECT_FALSE (options.hasWatchedComponentBeenDeleted());

    // The options outlive the button and hold it weakly, so they can still be asked about it.
    button.reset();
    EXPECT_TRUE (options.hasWatchedComponentBeenDeleted());

    // With no component there is nothing to watch, which must not read as a deleted one.
    const auto atMouse = popupOptionsFor (nullptr);
    EXPECT_EQ (atMouse.getTargetComponent(), nullptr);
    EXPECT_FALSE (atMouse.hasWatchedComponentBeenDeleted());
}

TEST (ButtonRole, TheLastRoleSetIsKept)
{
    juce::TextButton button;
    setButtonRole (button, 2);
    setButtonRole (button, 7);
    EXPECT_EQ ((int) button.getProperties()[getButtonRoleId()], 7);
    EXPECT_EQ (getButtonRoleId().toString(), "kalvoButtonRole");

    // The role is the button's own.
    juce::TextButton other;
    EXPECT_FALSE (other.getProperties().contains (getButtonRoleId()));
}
