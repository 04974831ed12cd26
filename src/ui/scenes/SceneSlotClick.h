#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

class KalvoProject;

/** A click on a scene slot: with Ctrl (command) it stores the current state
    into the slot; otherwise a stored slot is triggered with the fade, and an
    empty one does nothing. Nothing without a project. */
void clickSceneSlot (KalvoProject* project, int slot, juce::ModifierKeys modifiers, double fadeBeats);

} // namespace kalvo
