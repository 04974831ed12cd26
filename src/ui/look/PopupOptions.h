#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** How every popup menu of the application is shown: asynchronously, next to
    the component it belongs to. Message thread. */

/** Opens next to the component and closes (its callback receiving 0) when the
    component is deleted while the menu is open. */
juce::PopupMenu::Options popupOptionsWithTarget (juce::Component* target);

/** popupOptionsWithTarget for a component; at the mouse position for null. */
juce::PopupMenu::Options popupOptionsFor (juce::Component* target);

} // namespace kalvo
