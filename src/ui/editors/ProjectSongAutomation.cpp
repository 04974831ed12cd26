/*
 * Passes requests on to the project's song controller, and gives null or does nothing when there
 * is no project or controller.
 */
#include "ui/editors/ProjectSongAutomation.h"

#include "core/project/KalvoProject.h"
#include "core/song/SongController.h"

namespace kalvo
{

// Test the result at each call, since setProject can change what it leads to.
song::SongParameterRegistry* ProjectSongAutomation::getParameterRegistry()
{
    auto* controller = project != nullptr ? project->getSongController() : nullptr;
    return controller != nullptr ? &controller->getParameterRegistry() : nullptr;
}

void ProjectSongAutomation::showAutomationLane (const song::ParameterAddress& address, const juce::Uuid& scopeId)
{
    if (auto* controller = project != nullptr ? project->getSongController() : nullptr)
        controller->getOrCreateAutomationLane (address, scopeId);
}

} // namespace kalvo
