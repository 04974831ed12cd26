#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kalvo
{

class KalvoProject;
class PerformanceView;
class ScenePanel;
class WorkspaceToggles;

/** The scene panel of the status strip and the full-window performance view:
    opens and closes the view (a new one each time), keeps both bound to the
    project after a load, an undo or a new project, gives the scene commands
    the fade length of whichever is in front, and the keys the view takes.
    Message thread only. */
class PerformanceWorkspace
{
public:
    struct Wiring
    {
        /** The main window: the view is its child (the window places the panel itself). */
        juce::Component& window;
        /** Lay the window out again. */
        std::function<void()> layout;
        /** After a scene change: the editor, the canvas and the mixer follow it. */
        std::function<void()> sceneApplied;
        /** Runs one of the window's named commands; true when it was handled. */
        std::function<bool (const juce::String&)> runCommand;
    };

    PerformanceWorkspace (KalvoProject&, WorkspaceToggles&, Wiring);
    ~PerformanceWorkspace();

    ScenePanel& getScenePanel() noexcept { return *scenePanel; }
    /** The open view, or null. */
    PerformanceView* getView() const noexcept { return view.get(); }

    /** Opens the view (closing the song view) or closes it; then lays the window out. */
    void togglePerformanceView();
    /** The fade of a scene recalled by a key: the view's while it is open, else the panel's. */
    double getSceneFadeBeats() const;
    /** The project's contents were replaced: the slots and an open view show them. */
    void projectReplaced();
    /** A key while the view is open: Esc leaves, the transport, panic and scene keys work; nothing else. */
    bool keyPressed (const juce::KeyPress& key, const juce::String& command);

private:
    KalvoProject& project;
    WorkspaceToggles& toggles;
    Wiring wiring;
    std::unique_ptr<ScenePanel> scenePanel;
    std::unique_ptr<PerformanceView> view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceWorkspace)
};

} // namespace kalvo
