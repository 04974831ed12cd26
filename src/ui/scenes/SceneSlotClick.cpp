/*
 * Turns one click on a scene slot into at most one call on the project's scene manager, with
 * storing taking precedence over triggering.
 */
#include "ui/scenes/SceneSlotClick.h"

#include "core/project/KalvoProject.h"

namespace kalvo
{

void clickSceneSlot (KalvoProject* project, int slot, juce::ModifierKeys modifiers, double fadeBeats)
{
    if (project == nullptr)
        return;

    auto& scenes = project->getSceneManager();
    if (modifiers.isCommandDown())
        scenes.storeScene (slot, *project);
    else if (scenes.hasScene (slot))
        scenes.triggerScene (slot, *project, fadeBeats);
}

} // namespace kalvo
