#include "ui/window/PerformanceWorkspace.h"

#include "core/project/KalvoProject.h"
#include "ui/main/WorkspaceToggles.h"
#include "ui/performance/PerformanceView.h"
#include "ui/scenes/ScenePanel.h"

namespace kalvo
{

PerformanceWorkspace::PerformanceWorkspace (KalvoProject& p, WorkspaceToggles& t, Wiring w)
    : project (p), toggles (t), wiring (std::move (w)), scenePanel (std::make_unique<ScenePanel>())
{
    scenePanel->setProject (&project);
    scenePanel->onSceneApplied = [this]
    {
        if (wiring.sceneApplied)
            wiring.sceneApplied();
    };
}

PerformanceWorkspace::~PerformanceWorkspace()
{
    view.reset();
    scenePanel->setProject (nullptr);
}

void PerformanceWorkspace::togglePerformanceView()
{
    toggles.togglePerformanceView();

    if (! toggles.isPerformanceViewShown())
    {
        view.reset();
    }
    else
    {
        view = std::make_unique<PerformanceView>();
        view->onBackToCanvas = [this] { togglePerformanceView(); };
        view->setProject (&project);
        wiring.window.addAndMakeVisible (*view);
    }

    if (wiring.layout)
        wiring.layout();
}

double PerformanceWorkspace::getSceneFadeBeats() const
{
    return view != nullptr ? view->getFadeBeats() : scenePanel->getFadeBeats();
}

void PerformanceWorkspace::projectReplaced()
{
    scenePanel->refreshSlots();
    if (view != nullptr)
        view->setProject (&project);
}

bool PerformanceWorkspace::keyPressed (const juce::KeyPress& key, const juce::String& command)
{
    if (view == nullptr)
        return false;

    if (key.isKeyCode (juce::KeyPress::escapeKey) || command == "togglePerformance")
    {
        togglePerformanceView();
        return true;
    }

    if (command == "playStop" || command == "panic")
        return wiring.runCommand != nullptr && wiring.runCommand (command);

    if (command == "showNodePalette" || command == "findGraphNode")
    {
        // The palette opens over the canvas.
        togglePerformanceView();
        return wiring.runCommand != nullptr && wiring.runCommand (command);
    }

    auto& scenes = project.getSceneManager();
    if (command.startsWith ("recallScene"))
    {
        const auto slot = command.fromFirstOccurrenceOf ("recallScene", false, false).getIntValue() - 1;
        if (scenes.hasScene (slot))
            scenes.triggerScene (slot, project, view->getFadeBeats());
        return true;
    }

    if (command.startsWith ("saveScene"))
    {
        const auto slot = command.fromFirstOccurrenceOf ("saveScene", false, false).getIntValue() - 1;
        if (slot >= 0 && slot < SceneManager::numSlots)
            scenes.storeScene (slot, project);
        return true;
    }

    return false;
}

} // namespace kalvo
