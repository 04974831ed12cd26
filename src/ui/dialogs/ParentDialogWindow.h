#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** The nearest juce::DialogWindow among the component's parents, or null. */
juce::DialogWindow* findParentDialogWindow (juce::Component* component);

} // namespace kalvo
