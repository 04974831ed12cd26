/*
 * Drives a whole main window through edits, undo, redo, saving and loading, and compares the
 * project before and after as text. The first fixture wires a chain of pattern, humanize and synth
 * and pushes a snapshot; the file tests inherit that chain and add a temporary file. Text is
 * compared because an undo makes the nodes anew, so node pointers taken before one must be looked
 * up again by id or refilled by SetUp. The last tests use the desktop fixture, send key presses
 * and check that open panels and record arming do not outlive the step.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "composition/nodes/GroupNode.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/patterns/Pattern.h"
#include "core/control/ControlInputs.h"
#include "support/HostileXml.h"
#include "ui/editors/pattern/PatternEditorPanel.h"
#include "ui/panels/MixerPanel.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/SidePanels.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr int patternId = NodeCatalogue::pattern, humanizeId = 11, quadrelId = 900;

/** The project as saved, without the canvas view (a restore keeps the view the user has). */
juce::String projectText (KalvoProject& project)
{
    auto tree = project.saveToState();
    for (auto* view : { "canvasCentreX", "canvasCentreY", "canvasZoom" })
        tree.removeProperty (view, nullptr);
    return tree.toXmlString();
}

/** Nodes and connections only. */
juce::String graphText (KalvoProject& project)
{
    // One line per cable, as "name:port -> name:port", and one per node, as "id name". A cable
    // whose target id finds no node shows "?" in place of the name, so a dangling connection
    // changes the text.
    juce::StringArray lines;
    for (const auto& n : project.getNodes())
        for (const auto& c : n->outputConnections)
            lines.add (n->name + ":" + juce::String (c.sourcePort) + " -> "
                       + (project.findNode (c.targetId) != nullptr ? project.findNode (c.targetId)->name : "?") + ":"
                       + juce::String (c.targetPort));
    // Nodes get lines of their own so that an unwired one still counts, and with their ids, so a
    // load that gave out new ids would not compare equal.
    for (const auto& n : project.getNodes())
        lines.add (n->getId().toString() + " " + n->name);
    // Sorting makes the text independent of the order in which the project holds its nodes and
    // cables.
    lines.sort (false);
    return lines.joinIntoString ("\n");
}

/** What plays: the note routes the router uses and the plug-in nodes' tracks and plug-ins. */
juce::String heardText (KalvoProject& project)
{
    juce::StringArray lines;
    // Held until the return, so the routes, tracks and plug-ins are read in one go under the graph
    // lock.
    const juce::ScopedLock sl (project.getGraphLock());

    for (const auto& n : project.getNodes())
    {
        // A node without a router entry, or with no targets in it, adds no line; a lost route
        // therefore shows as a missing line.
        if (const auto* entry = project.getNoteRouter().findEntry (n.get()))
            for (const auto& t : entry->targets)
                lines.add (n->name + " notes -> " + (t.node != nullptr ? t.node->name : "?"));

        // The two halves join into one phrase, such as " on a track with its plug-in", which the
        // undo test searches for as a whole.
        if (auto* p = n->asPluginNode())
            lines.add (n->name + (p->getTrack() != nullptr ? " on a track" : " without track")
                       + (p->getPlugin() != nullptr ? " with its plug-in" : " without plug-in"));
    }

    lines.sort (false);
    return lines.joinIntoString ("\n");
}

// One row of the undo test. The actions capture the fixture rather than its nodes, so they read
// pattern, humanize and synth when they run, after SetUp has refilled them for that row.
struct ActionCase
{
    const char* name;
    std::function<void (MainWindowTest&, MainComponent&)> act;
};
}

class MainWindowHistory : public MainWindowTest
{
public:
    // Valid only until the next undo, redo or new window; SetUp sets them again.
    CompositionNode *pattern = nullptr, *humanize = nullptr, *synth = nullptr;

    void SetUp() override
    {
        MainWindowTest::SetUp();
        pattern = add (patternId);
        humanize = add (humanizeId);
        synth = add (quadrelId);
        // Wiring pushes no undo step of its own, so the snapshot after both cables is what records
        // them. Without it, undoing a later action would go back to a state that lacks the cables.
        main->getGraph().addWiredConnection (pattern, 0, humanize, 0);
        main->getGraph().addWiredConnection (humanize, 0, synth, 0);
        main->getUndo().pushUndoSnapshot();
    }

    void select (std::initializer_list<CompositionNode*> nodes)
    {
        // Clearing first makes the selection exactly the given nodes, whatever an earlier add left
        // selected.
        canvas().clearSelection();
        for (auto* n : nodes)
            canvas().addToSelection (canvas().findNodeComponent (n));
    }
};

TEST_F (MainWindowHistory, EveryActionUndoesAndRedoesToTheExactProject)
{
    const ActionCase cases[] = {
        { "add",
          [] (MainWindowTest&, MainComponent& m) {
              m.getNodeAdding().addCatalogueItem (NodeCatalogue::rhythm, { 10, 10 }, {});
          } },
        { "connect",
          [this] (MainWindowTest&, MainComponent& m)
          {
              // Node, canvas component and cable are put in by hand, and the single snapshot comes
              // last, so that all three form one step and the redo brings the cable back too.
              auto* other = m.getProject().addNode (NodeFactory::getDefault().createNew (NodeType::pattern));
              m.getCanvas().addNodeComponent (other);
              m.getGraph().addWiredConnection (other, 0, synth, 0);
              m.getUndo().pushUndoSnapshot();
          } },
        { "disconnect",
          [this] (MainWindowTest&, MainComponent& m)
          {
              // The test makes both calls itself: the cable leaves the canvas, then the connection
              // handler is told which nodes and ports were parted.
              m.getCanvas().removeConnection (m.getCanvas().findNodeComponent (pattern),
                                              m.getCanvas().findNodeComponent (humanize), 0, 0);
              m.getConnections().nodesDisconnected (pattern, humanize, 0, 0);
          } },
        { "delete with bridging",
          [this] (MainWindowTest&, MainComponent& m) { m.getNodeDeletion().deleteNode (humanize); } },
        { "group",
          [this] (MainWindowTest&, MainComponent& m)
          {
              select ({ humanize, synth });
              m.getGroups().groupSelection();
          } },
        { "paste",
          [this] (MainWindowTest&, MainComponent& m)
          {
              // Copying must add no step, since copy and paste together are expected to move the
              // history by one.
              select ({ pattern, humanize });
              m.getClipboard().copySelection();
              m.getClipboard().pasteFromClipboard();
          } },
        { "replace",
          [this] (MainWindowTest&, MainComponent& m) { m.getNodeReplacement().replaceNode (pattern, 5002, {}); } },
        { "delete of two on the canvas",
          [this] (MainWindowTest&, MainComponent& m)
          {
              select ({ pattern, humanize });
              // A failed ASSERT in here leaves only the lambda; the test goes on to its own check
              // that the project text changed.
              ASSERT_TRUE (m.getCanvas().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
          } },
        { "cut of two",
          [this] (MainWindowTest&, MainComponent& m)
          {
              select ({ pattern, humanize });
              m.getClipboard().cutSelection();
          } },
    };

    for (const auto& c : cases)
    {
        // Each row gets a window of its own. The new one is built before the old one is destroyed,
        // and the fixture's node pointers are stale until SetUp, called by hand here, adds the
        // chain again.
        main = std::make_unique<MainComponent> (juce::File());
        known.clear();
        SetUp();

        const auto before = projectText (project());
        const auto heardBefore = heardText (project());
        const auto steps = main->getUndo().getHistory().getCurrentIndex();
        c.act (*this, *main);
        const auto after = projectText (project());
        const auto heardAfter = heardText (project());
        // Guards against an empty success: an action that changed nothing would pass the undo and
        // redo comparisons below.
        ASSERT_NE (after, before) << c.name;
        // The same guard for the sound side: without a route and a loaded plug-in to begin with,
        // equal texts would say nothing about whether the undo restored them.
        ASSERT_TRUE (heardBefore.contains (" notes -> ") && heardBefore.contains (" on a track with its plug-in"))
            << heardBefore;
        EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), steps + 1) << c.name << ": one step";

        main->getUndo().undo();
        // From here on the node pointers of this row are no longer used; only texts and counts are
        // compared.
        EXPECT_EQ (projectText (project()), before) << c.name << " undone";
        EXPECT_EQ (heardText (project()), heardBefore) << c.name << " undone";
        EXPECT_NE (main->getGraph().getMixerNode(), nullptr) << c.name;
        // A rebuild that left an old component behind, or missed a node, would make these counts
        // differ.
        EXPECT_EQ (canvas().getNodeComponents().size(), project().getNodes().size()) << c.name;

        main->getUndo().redo();
        EXPECT_EQ (projectText (project()), after) << c.name << " redone";
        EXPECT_EQ (heardText (project()), heardAfter) << c.name << " redone";
    }
}

TEST_F (MainWindowHistory, UngroupUndoesBackToTheGroup)
{
    select ({ humanize, synth });
    main->getGroups().groupSelection();
    const auto grouped = projectText (project());
    // No new selection is needed, because grouping leaves the new group selected.
    main->getGroups().ungroupSelection();
    ASSERT_NE (projectText (project()), grouped);

    main->getUndo().undo();
    EXPECT_EQ (projectText (project()), grouped);
    // Looks at the live nodes as well as the saved text: the restored node must really have the
    // group type, and there must be just one.
    const auto groups = std::count_if (project().getNodes().begin(), project().getNodes().end(),
                                       [] (auto& n) { return n->getType() == NodeType::group; });
    EXPECT_EQ (groups, 1);
}

TEST_F (MainWindowHistory, AFailedRestoreKeepsTheProjectAndSaysSo)
{
    const auto before = projectText (project());
    juce::ValueTree newer ("KalvoProject");
    // Far above the version 4 that the file tests treat as current, so the restore has to refuse
    // the tree.
    newer.setProperty ("schemaVersion", 99, nullptr);

    EXPECT_FALSE (main->getUndo().restoreSnapshot (newer));
    EXPECT_EQ (projectText (project()), before);
    EXPECT_NE (main->getGraph().getMixerNode(), nullptr);
    // Only the start is compared; the reason that follows is left open.
    EXPECT_TRUE (main->getStatus().startsWith ("Undo failed: "));
    EXPECT_EQ (canvas().getNodeComponents().size(), project().getNodes().size());
}

//==============================================================================
class MainWindowFiles : public MainWindowHistory
{
protected:
    // Must stay declared before file, which is initialised from it. The temporary file is deleted
    // when the fixture goes.
    juce::TemporaryFile temp { ".klv" };
    juce::File file = temp.getFile();
};

TEST_F (MainWindowFiles, SavedProjectsLoadBackWithTheirGraph)
{
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (file));
    EXPECT_FALSE (main->getUndo().getHistory().hasUnsavedChanges());
    // Taken before the extra pattern is added, so the loaded graph has to match the file and not
    // what the first window shows by then.
    const auto saved = graphText (project());

    main->getNodeAdding().addCatalogueItem (patternId, { 0, 0 }, {});
    EXPECT_TRUE (main->getUndo().getHistory().hasUnsavedChanges());

    // A second window, so nothing in the loaded graph can be left over from the first.
    auto other = std::make_unique<MainComponent> (file);
    other->getProjectFiles().openProjectFile (file);
    EXPECT_EQ (other->getStatus(), "Loaded: " + file.getFileName());
    EXPECT_EQ (other->getProjectFiles().getCurrentProjectFile(), file);
    EXPECT_EQ (graphText (other->getProject()), saved);
    EXPECT_EQ (other->getCanvas().getCables().size(), 3u); // pattern, humanize, synth -> Mixer
    // Opening a file starts the history afresh; there is no step back to the empty project.
    EXPECT_FALSE (other->getUndo().canUndo());
}

TEST_F (MainWindowFiles, RefusedAndFailedLoadsLeaveTheOpenProjectFileAndHistory)
{
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (file));
    // An edit after the save, so the project differs from its file. A load that went wrong and
    // fell back to the file would lose this pattern and fail the comparisons below.
    main->getNodeAdding().addCatalogueItem (patternId, { 0, 0 }, {});
    const auto open = projectText (project());
    const auto steps = main->getUndo().getHistory().getNumSnapshots();

    juce::TemporaryFile newerTemp (".klv"), brokenTemp (".klv"), goodTemp (".klv");
    // One above the version 4 used for current files, which is enough to get the message about a
    // newer Kalvo.
    newerTemp.getFile().replaceWithText ("<KalvoProject schemaVersion=\"5\"/>");
    brokenTemp.getFile().replaceWithText ("<NotKalvo/>");
    // A copy under another path, so the check of the current file can tell whether the failed load
    // took over the new name.
    ASSERT_TRUE (file.copyFileTo (goodTemp.getFile()));

    EXPECT_FALSE (main->getProjectFiles().loadProject (newerTemp.getFile()));
    EXPECT_EQ (main->getStatus(),
               newerTemp.getFile().getFileName() + " was saved by a newer version of Kalvo - update Kalvo to open it");
    EXPECT_FALSE (main->getProjectFiles().loadProject (brokenTemp.getFile()));
    EXPECT_EQ (main->getStatus(), "Not a loadable Kalvo project: " + brokenTemp.getFile().getFileName());
    EXPECT_EQ (projectText (project()), open);

    // The document passes the check; the load itself fails and leaves the project cleared.
    main->getProjectFiles().projectLoader = [this] (const juce::File&, juce::String* reason)
    {
        // Stands in for a load that breaks half way: the project is already cleared when it
        // reports failure, so loadProject itself must bring the old contents back.
        project().resetAfterFailedLoad();
        *reason = "broken";
        return false;
    };
    EXPECT_FALSE (main->getProjectFiles().loadProject (goodTemp.getFile()));
    EXPECT_EQ (main->getStatus(), "Failed to load project");
    EXPECT_EQ (projectText (project()), open);
    EXPECT_EQ (main->getProjectFiles().getCurrentProjectFile(), file);
    // Bringing the project back must not count as an edit: the history keeps its length and the
    // project stays unsaved.
    EXPECT_EQ (main->getUndo().getHistory().getNumSnapshots(), steps);
    EXPECT_TRUE (main->getUndo().getHistory().hasUnsavedChanges());
    EXPECT_EQ (canvas().getNodeComponents().size(), project().getNodes().size());
    // Still the cables of the chain and the one to the Mixer; the pattern added after the save is
    // unwired.
    EXPECT_EQ (canvas().getCables().size(), 3u);
}

TEST_F (MainWindowFiles, AFileTheXmlParserCannotSafelyReadIsRefusedAndTheProjectStays)
{
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (file));
    const auto open = projectText (project());

    // Only the first tag of a refused file is read, to tell a newer version's file
    // (see MainWindowHostileFiles); these say they are of this version.
    for (const auto& document : hostileXmlDocuments ("KalvoProject", "schemaVersion=\"4\""))
    {
        SCOPED_TRACE (document.name);
        juce::TemporaryFile hostile (".klv");
        ASSERT_TRUE (hostile.getFile().replaceWithText (document.text));

        EXPECT_FALSE (main->getProjectFiles().loadProject (hostile.getFile()));
        EXPECT_EQ (main->getStatus(), "Not a loadable Kalvo project: " + hostile.getFile().getFileName());
        // The text was taken once before the loop, so damage done by an earlier document would
        // show here too.
        EXPECT_EQ (projectText (project()), open);
        EXPECT_EQ (main->getProjectFiles().getCurrentProjectFile(), file);
    }
}

TEST_F (MainWindowFiles, TheUnsavedChangesQuestionOffersSaveDiscardAndCancel)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";
    ignoreXErrorsAsTheApplicationDoes();

    juce::TemporaryFile chosenTemp (".klv");
    const auto chosen = chosenTemp.getFile();
    juce::TemporaryFile blockerTemp;
    ASSERT_TRUE (blockerTemp.getFile().replaceWithText ("not a folder"));
    // The parent of this path is a plain file, not a folder, so saving to it has to fail.
    const auto unwritable = blockerTemp.getFile().getChildFile ("project.klv");

    // A titled case has been saved to file before the edit, an untitled one has no file yet.
    // savedToFile means that the contents of file changed, savedToChoice that chosen came into
    // being.
    struct Case
    {
        const char* name;
        bool titled;
        const char* button;
        juce::File choice; // what the save dialog gives (none: cancelled)
        bool goesOn;
        bool savedToFile, savedToChoice;
    };

    const Case cases[] = {
        { "save", true, "Save", {}, true, true, false },
        { "discard", true, "Discard", {}, true, false, false },
        { "cancel", true, "Cancel", {}, false, false, false },
        { "save as", false, "Save As...", chosen, true, false, true },
        { "save as cancelled", false, "Save As...", {}, false, false, false },
        { "save as failing", false, "Save As...", unwritable, false, false, false },
    };

    // One window for every case, each from File > New: a main component per case would
    // open and close the audio device six more times, each able to wait on a stalled
    // JACK server without a deadline.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Discard, Cancel and a failed save leave unsaved changes behind. Marking them saved gives
        // newProject a history with nothing to ask about, and the next assertion needs the new
        // project in place at once.
        main->getUndo().getHistory().markSaved();
        main->getProjectFiles().newProject();
        ASSERT_EQ (main->getProjectFiles().getCurrentProjectFile(), juce::File());
        // Both files go, so that what an earlier case wrote cannot pass for a save made by this
        // one.
        file.deleteFile();
        chosen.deleteFile();
        int asked = 0;
        // Takes the place of the save dialog and answers at once. It refers to this round's asked
        // and c, so it is only good for this round; the next one installs its own.
        main->getDialogs().getDialogSettings().chooseProjectFileToSave =
            [&] (std::function<void (const juce::File&)> done)
        {
            ++asked;
            done (c.choice);
        };

        if (c.titled)
        {
            ASSERT_TRUE (main->getProjectFiles().saveProjectAs (file));
        }
        // In an untitled case file does not exist and reads as an empty string both here and
        // below, so it counts as unchanged.
        const auto before = file.loadFileAsString();
        main->getNodeAdding().addCatalogueItem (patternId, { 0, 0 }, {});
        ASSERT_TRUE (main->getUndo().getHistory().hasUnsavedChanges());

        // A count and not a flag, so that going on twice would fail as well.
        int wentOn = 0;
        main->getProjectFiles().promptToSaveIfDirty ([&wentOn] { ++wentOn; });
        auto* alert = findAlert ("Unsaved changes");
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (buttonTexts (*alert), juce::StringArray ({ c.titled ? "Save" : "Save As...", "Discard", "Cancel" }));
        savePng (alert->createComponentSnapshot (alert->getLocalBounds()),
                 c.titled ? "unsaved-changes" : "unsaved-changes-untitled");

        // triggerClick only posts the click, so messages must be pumped until the alert is gone,
        // then flushed once more before the counters are read.
        findButton (*alert, c.button)->triggerClick();
        ASSERT_TRUE (pumpUntil ([] { return findAlert ("Unsaved changes") == nullptr; }));
        flushMessages();

        EXPECT_EQ (wentOn, c.goesOn ? 1 : 0);
        // Wrapped in a juce::String so that the texts are compared and not the pointers.
        EXPECT_EQ (asked, juce::String (c.button) == "Save As..." ? 1 : 0);
        EXPECT_EQ (file.loadFileAsString() != before, c.savedToFile);
        EXPECT_EQ (chosen.existsAsFile(), c.savedToChoice);
        const auto expectSaved = c.savedToFile || c.savedToChoice;
        // Going on and being saved are separate: after Discard the caller goes on although the
        // changes still count as unsaved. With the unwritable choice the dialog was asked once,
        // nothing went on and the changes stay unsaved.
        EXPECT_EQ (main->getUndo().getHistory().hasUnsavedChanges(), ! expectSaved);
        if (c.savedToChoice)
        {
            EXPECT_EQ (main->getProjectFiles().getCurrentProjectFile(), chosen);
        }
    }
}

namespace
{
using UndoRestoreMainWindowTest = MainWindowOnDesktopTest;
}

// An undo or a redo makes the nodes anew, and a deletion takes the node away: the
// editor panel open before goes, and the note recording armed from it is released,
// so a note played afterwards starts nothing and lands in no node. (Arming pushes an
// undo step, which ends the redo that follows the undo; the redo is pressed with the
// panel open only.)
TEST_F (UndoRestoreMainWindowTest, UndoRedoAndDeletionCloseTheEditorAndReleaseTheRecordArming)
{
    struct Case
    {
        const char* what;
        int key, modifiers;
        bool armed, nodeStays;
    };
    // The order matters: the redo has a step to go forward to only because the undo came just
    // before it, and the deletion is last because it removes the pattern that each row looks up.
    const Case cases[] = {
        { "Ctrl+Z", 'z', juce::ModifierKeys::ctrlModifier, true, true },
        { "Ctrl+Shift+Z", 'z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, false, true },
        { "Delete", juce::KeyPress::deleteKey, 0, true, false },
    };

    auto* pattern = dynamic_cast<Pattern*> (add (patternId, { 300.0f, 200.0f }));
    ASSERT_NE (pattern, nullptr);
    // The id is kept rather than the pointer, since the undo and the redo replace the node object.
    const auto nodeId = pattern->getId();
    ASSERT_NE (add (NodeCatalogue::generator, { 300.0f, 400.0f }), nullptr); // the step the undo takes back
    auto& host = main->getEditorPanelHost();
    auto& keyboard = main->getControlInputs().getMidiInput().getKeyboardState();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* node = project().findNode (nodeId);
        ASSERT_NE (node, nullptr);
        canvas().selectOnly (canvas().findNodeComponent (node));
        auto* panel = dynamic_cast<PatternEditorPanel*> (host.getPanel());
        ASSERT_NE (panel, nullptr);
        if (c.armed)
        {
            click (panel->getRecordButton());
            ASSERT_TRUE (main->getLiveInput().isNoteRecordArmed()) << main->getStatus();
        }

        // Only a difference is asked for, because the direction varies: an undo moves the index
        // back, a redo or a deletion moves it forward.
        const auto step = main->getUndo().getHistory().getCurrentIndex();
        key (c.key, c.modifiers);
        ASSERT_NE (main->getUndo().getHistory().getCurrentIndex(), step) << "the key took a step";
        EXPECT_EQ (host.getPanel(), nullptr) << "the editor went with the nodes it showed";
        EXPECT_FALSE (host.getViewport().isVisible());
        EXPECT_EQ (main->getWorkspace().getToggles().getSidePanel(), WorkspaceToggles::none);
        EXPECT_FALSE (main->getLiveInput().isNoteRecordArmed());

        // Looked up again, as the pointer from before the key press may belong to a node that is
        // gone.
        auto* after = dynamic_cast<Pattern*> (project().findNode (nodeId));
        ASSERT_EQ (after != nullptr, c.nodeStays);
        const auto notes = after != nullptr ? after->getActiveStateData().notes.size() : 0;
        // Played into the MIDI input's keyboard state, the way a note would arrive while recording
        // is armed. The flush then lets whatever the note posted run before the checks.
        keyboard.noteOn (1, 64, 0.7f);
        keyboard.noteOff (1, 64, 0.0f);
        flushMessages();
        EXPECT_FALSE (project().isPlaying()) << "a note starts no recording";
        if (after != nullptr)
        {
            // The count was taken after the key press, so this isolates the played note from what
            // the undo or redo itself changed.
            EXPECT_EQ (after->getActiveStateData().notes.size(), notes);
        }
    }
}

TEST_F (UndoRestoreMainWindowTest, AnUndoOrRedoLeavesNoSidePanelOpen)
{
    ASSERT_NE (add (patternId, { 300.0f, 200.0f }), nullptr);
    // Gives Ctrl+Z a step to take back, which in turn leaves one for the redo in the second row.
    ASSERT_NE (add (NodeCatalogue::generator, { 300.0f, 400.0f }), nullptr);
    // An added node is selected and so shows its editor panel; clearing the selection closes it
    // before the buttons are tried.
    canvas().clearSelection();
    auto& toolbar = main->getToolbar();
    const auto& toggles = main->getWorkspace().getToggles();

    struct Case
    {
        const char* what;
        // A reference into the toolbar, which belongs to the main window and is used across both
        // rows, undo included.
        juce::Button& opens;
        WorkspaceToggles::SidePanel shown;
        int modifiers;
    };
    const Case cases[] = {
        { "the mixer, then Ctrl+Z", toolbar.getMixerButton(), WorkspaceToggles::mixerPanel,
          juce::ModifierKeys::ctrlModifier },
        { "the presets, then Ctrl+Shift+Z", toolbar.getPresetsButton(), WorkspaceToggles::presetBrowser,
          juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        click (c.opens);
        ASSERT_EQ (toggles.getSidePanel(), c.shown);

        const auto step = main->getUndo().getHistory().getCurrentIndex();
        key ('z', c.modifiers);
        // Also shows that opening a side panel pushes no step: one pushed before the second row's
        // key would end the redo, and the index would stay put.
        ASSERT_NE (main->getUndo().getHistory().getCurrentIndex(), step) << "the key took a step";
        EXPECT_EQ (toggles.getSidePanel(), WorkspaceToggles::none);
        // The button has to follow the panel, or it would still look pressed with nothing open.
        EXPECT_FALSE (c.opens.getToggleState());
        EXPECT_FALSE (main->getSidePanels().getMixer().isShowing());
    }
}
