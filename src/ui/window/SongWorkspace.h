#pragma once

#include "ui/editors/ProjectSongAutomation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kalvo
{

class ArrangementPanel;
class KalvoProject;
class SongView;
class WorkspaceToggles;

/** The full-window song view: opens and closes it (a new one each time),
    binds it to the project after a load, an undo or a new project, turns its
    edits and the song controller's into undo steps, and takes the window's
    keys while it is open. Message thread only. */
class SongWorkspace
{
public:
    struct Wiring
    {
        /** The main window: the view is its child. */
        juce::Component& window;
        /** Lay the window out again. */
        std::function<void()> layout;
        /** An edit of the song: true makes it an undo step, false only marks the project edited. */
        std::function<void (bool)> songEdited;
        /** Runs one of the window's named commands; true when it was handled. */
        std::function<bool (const juce::String&)> runCommand;
        /** Closes the performance view when it is open. */
        std::function<void()> closePerformanceView;
        /** Opens the song-structure dialog. */
        std::function<void()> generateRequested;
    };

    SongWorkspace (KalvoProject&, WorkspaceToggles&, Wiring);
    ~SongWorkspace();

    /** The open view, or null. */
    SongView* getView() const noexcept { return view.get(); }

    /** Opens the view (closing the performance view) or closes it; then lays the window out. */
    void toggleSongView();
    /** Drops the view when the toggles say it is no longer shown (another view opened). */
    void followToggles();
    /** The project's contents were replaced: an open view shows the new song. */
    void projectReplaced();
    /** The project was cleared: the arrangement strip goes back to the start. */
    void projectCleared();
    /** The transport bar's arrangement strip (owned there): it opens the view and follows the song. */
    void attachArrangementStrip (ArrangementPanel&);
    /** A key while the view is open: Esc and "toggleArrangement" leave; the transport, panic, undo and redo work. */
    bool keyPressed (const juce::KeyPress& key, const juce::String& command);

private:
    KalvoProject& project;
    WorkspaceToggles& toggles;
    Wiring wiring;
    ProjectSongAutomation songAutomation { &project };
    std::unique_ptr<SongView> view;
    juce::Component::SafePointer<ArrangementPanel> arrangementStrip;

    void refreshArrangementStrip();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongWorkspace)
};

} // namespace kalvo
