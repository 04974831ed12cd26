#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

class CanvasGraph;
class CompositionNode;
class KalvoProject;
class RecentProjects;
class StatusSink;
class UndoController;

/** The open project's file and its life cycle: new, open (asking about
    unsaved changes first), load, save and save as, the recent files, the
    example projects and the random project. A load checks the document
    first and puts the open project back when it fails; every load starts a
    new undo history. Message thread only. */
class ProjectFiles
{
public:
    static constexpr int currentSchemaVersion = 4;

    struct Wiring
    {
        /** Where the unsaved-changes question and the choosers open. */
        juce::Component& window;
        /** The project's file or its saved state changed (the window title shows both). */
        std::function<void()> titleChanged;
        /** The project was saved or replaced: what was written to recover it is not needed any more. */
        std::function<void()> recoveryObsolete;
        /** After a load: the window lays itself out again. */
        std::function<void()> layout;
        /** Asks where to save the project; the callback gets the file, or no file when the user cancelled. */
        std::function<void (std::function<void (const juce::File&)>)> chooseFileToSave;
        /** A connection was made here (the random project's bus paths), as a cable drawn by hand reports one. */
        std::function<void (CompositionNode* source, CompositionNode* target)> connectionMade;
    };

    /** None is owned; all outlive this. */
    ProjectFiles (KalvoProject& project, CanvasGraph& graph, UndoController& undo, RecentProjects& recent,
                  StatusSink& status, Wiring wiring);

    /** Runs continuation (at most once) when the current project may be let go: at
        once without unsaved changes, else after the user chose Discard, or Save (Save
        As... for a project without a file) and the save succeeded. One question at a
        time: while it is open, further requests are refused with a message and the
        open question comes to the front. */
    void promptToSaveIfDirty (std::function<void()> continuation);

    void newProject();
    /** Asks for a ".klv" file and loads it. */
    void openProject();
    /** Asks about unsaved changes, then loads the file; reports failures itself. */
    void openProjectFile (const juce::File& file);
    /** Checks the file first; a refused or failed load leaves the open project as it was. */
    bool loadProject (const juce::File& file);
    /** Reads source as the project projectFile (another file for a recovery copy). */
    bool loadProjectFrom (const juce::File& source, const juce::File& projectFile);
    /** Saves to the current file, or asks for one when there is none. */
    void saveProject();
    /** Asks for a ".klv" file and saves to it. */
    void saveProjectWithChooser();
    /** The same, then afterSaved once the project was written (never when the user cancels or the save fails). */
    void saveProjectWithChooser (std::function<void()> afterSaved);
    /** Saves to the current file (or asks for one), then afterSaved once it was written. */
    void saveProjectThen (std::function<void()> afterSaved);
    bool saveProjectAs (const juce::File& file);
    const juce::File& getCurrentProjectFile() const noexcept { return currentProjectFile; }
    /** The load after the document check: the project's own; a test may fail it. */
    std::function<bool (const juce::File&, juce::String*)> projectLoader;

    /** Opens the entry after the unsaved-changes question, or drops it when the file is gone. */
    void openRecentFile (const juce::File& file);
    /** The same for an entry of the recent files; nothing for an index out of range. */
    void openRecentFile (int index);
    void clearRecentFiles();

    /** The example projects' display names ("Neon Nights"), in the order loadDemoProject takes. */
    juce::StringArray getExampleProjectNames() const;
    void loadDemoProject (int index);

    /** After the save question, replaces the project by a random playable one. */
    void randomizeProject();
    /** The randomiser itself, drawing from the given source (tests seed one). */
    void buildRandomProject (juce::Random& random);

private:
    void titleChanged();
    void recoveryObsolete();
    /** While the question is open: says why what was asked for is not done, and shows the question. */
    bool refuseWhileAsking (const juce::String& refused);

    KalvoProject& project;
    CanvasGraph& graph;
    UndoController& undo;
    RecentProjects& recent;
    StatusSink& status;
    Wiring wiring;
    juce::File currentProjectFile;
    bool askingToSave = false; // the unsaved-changes question waits for an answer

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProjectFiles)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectFiles)
};

} // namespace kalvo
