/*
 * Keeps a SongView only while the song view is open, so a null view means closed in every method
 * here. toggleSongView flips the toggle, then creates or destroys the view to match and asks for a
 * layout. Edits from the song controller and from the view both go to wiring.songEdited and then
 * refresh the arrangement strip.
 */
#include "ui/window/SongWorkspace.h"

#include "core/project/KalvoProject.h"
#include "core/song/SongController.h"
#include "ui/main/WorkspaceToggles.h"
#include "ui/song/SongView.h"
#include "ui/song/panels/ArrangementPanel.h"
#include "ui/song/panels/SongClipEditor.h"

namespace kalvo
{

SongWorkspace::SongWorkspace (KalvoProject& p, WorkspaceToggles& t, Wiring w)
    : project (p), toggles (t), wiring (std::move (w))
{
    if (auto* controller = project.getSongController())
    {
        controller->onUndoPointRequested = [this]
        {
            if (wiring.songEdited)
                wiring.songEdited (true);
            refreshArrangementStrip();
        };
        controller->onFocusLaneRequested = [this] (const juce::Uuid& lane)
        {
            // A closed view is opened first, and the pointer is tested again before the lane is
            // focused.
            if (view == nullptr)
                toggleSongView();
            if (view != nullptr)
                view->focusNode (lane);
        };
    }
}

// The controller's callbacks capture this and the controller belongs to the project, so they are
// emptied before this object goes.
SongWorkspace::~SongWorkspace()
{
    if (auto* controller = project.getSongController())
    {
        controller->onUndoPointRequested = nullptr;
        controller->onFocusLaneRequested = nullptr;
    }
    view.reset();
}

void SongWorkspace::toggleSongView()
{
    // Runs only on the way to opening, before the flip, while the toggles still say that the
    // performance view is shown.
    if (! toggles.isSongViewShown() && toggles.isPerformanceViewShown() && wiring.closePerformanceView)
        wiring.closePerformanceView();

    toggles.toggleArrangementView();

    if (! toggles.isSongViewShown())
    {
        view.reset();
        refreshArrangementStrip();
    }
    else
    {
        view = std::make_unique<SongView>();
        view->onCloseRequested = [this]
        {
            // The request comes from inside the view, and toggling deletes it, so the close waits
            // until that call has returned. The safe pointer drops a second queued request, which
            // would otherwise open the view again.
            juce::MessageManager::callAsync (
                [this, v = juce::Component::SafePointer<SongView> (view.get())]
                {
                    if (v != nullptr)
                        toggleSongView();
                });
        };
        view->onSongChanged = [this] (bool commit)
        {
            if (wiring.songEdited)
                wiring.songEdited (commit);
            refreshArrangementStrip();
        };
        view->onGenerateRequested = [this]
        {
            if (wiring.generateRequested)
                wiring.generateRequested();
        };
        view->clipEditorFactory = [this]
        {
            auto editor = std::make_unique<SongClipEditor> (project);
            // The editor only borrows songAutomation, which must outlive it; being declared before
            // view, it is destroyed after it.
            editor->songAutomation = &songAutomation;
            return editor;
        };
        view->setProject (&project);
        wiring.window.addAndMakeVisible (*view);
    }

    if (wiring.layout)
        wiring.layout();

    // Focus comes after the layout, and only a component that is on screen can take it.
    if (view != nullptr && view->isShowing())
        view->grabKeyboardFocus();
}

void SongWorkspace::followToggles()
{
    // Works one way: it can drop a view but does not create one when the toggle is on.
    if (view != nullptr && ! toggles.isSongViewShown())
        view.reset();
}

void SongWorkspace::projectReplaced()
{
    if (view != nullptr)
        view->setProject (&project);
    refreshArrangementStrip();
}

void SongWorkspace::projectCleared()
{
    // The strip is held by a safe pointer, which turns null when its owner deletes it.
    if (arrangementStrip != nullptr)
        arrangementStrip->resetScroll();
}

void SongWorkspace::attachArrangementStrip (ArrangementPanel& strip)
{
    arrangementStrip = &strip;
    strip.onOpenView = [this]
    {
        if (view == nullptr)
            toggleSongView();
    };
    refreshArrangementStrip();
}

void SongWorkspace::refreshArrangementStrip()
{
    if (arrangementStrip != nullptr)
        arrangementStrip->refreshSongModeState();
}

bool SongWorkspace::keyPressed (const juce::KeyPress& key, const juce::String& command)
{
    // With the view closed no key is taken, so the caller can handle it as usual.
    if (view == nullptr)
        return false;

    if (key.isKeyCode (juce::KeyPress::escapeKey) || command == "toggleArrangement")
    {
        toggleSongView();
        return true;
    }

    // These commands run with the view left open. Without a runCommand function the key counts as
    // not handled.
    if (command == "playStop" || command == "panic" || command == "undo" || command == "redo"
        || command == "saveProject")
        return wiring.runCommand != nullptr && wiring.runCommand (command);

    if (command == "showNodePalette" || command == "findGraphNode")
    {
        // The palette opens over the canvas.
        toggleSongView();
        return wiring.runCommand != nullptr && wiring.runCommand (command);
    }

    return false;
}

} // namespace kalvo
