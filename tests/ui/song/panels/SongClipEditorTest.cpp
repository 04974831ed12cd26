/*
 * Checks how the song's clip editor opens a node editor for a selected clip and writes edits back
 * into the clip's recipe. The fixture places one pattern into the song twice, and the tests add
 * notes through the panel's piano roll or directly through the controller. What was written is
 * read from a node newly built from the recipe, never from the panel's own copy. The recipe's
 * revision ties the two together: the editor remembers the one it shows, keeps its panel while
 * that still matches, and refuses to write when another edit has moved it on.
 */
#include "UiTestHelpers.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/MixerNode.h"
#include "core/project/ProjectHistory.h"
#include "core/song/SongController.h"
#include "song/document/SongDocument.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/editors/pattern/PatternEditorPanel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/song/panels/SongClipEditor.h"
#include "ui/window/ProjectRestore.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** A pattern playing a synth, placed twice into the song; the editor pane beside it. */
struct ClipEditorFixture : ::testing::Test
{
    // The project comes first because the references and the editor below are initialised from it.
    // Destruction runs in reverse, so the editor goes before the project it refers to.
    ManualClockProject p;
    KalvoProject& project = *p.project;
    song::SongController& controller = *project.getSongController();
    Pattern* pattern = nullptr;
    juce::Uuid first, second;
    SongClipEditor editor { project };
    // Read by the isHostShowing callback each time the editor asks, so a test can hide the view by
    // changing this flag.
    bool hostShowing = true;
    // The undo flag of each reported song change, in order. An empty list means the editor
    // reported nothing.
    std::vector<bool> changes;

    void SetUp() override
    {
        auto* mixer = project.addNode (std::make_unique<MixerNode>());
        pattern = dynamic_cast<Pattern*> (project.addNode (NodeFactory::getDefault().createNew (NodeType::pattern)));
        ASSERT_NE (pattern, nullptr);
        // Removes whatever notes a new pattern starts with, so that the one added below is its
        // whole content and reads as "60@0".
        pattern->clearNotes();
        Note note;
        note.start = 0.0;
        note.duration = 1.0;
        note.pitch = 60;
        pattern->addNote (note);
        auto* synth = loadPlainQuadrel (project);
        ASSERT_NE (synth, nullptr);
        project.connectNodes (pattern, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, 0);

        song::SongStateChoice choice;
        choice.sourceNodeId = pattern->getId();
        choice.endpointNodeId = synth->getId();
        choice.partName = "Keys";
        choice.label = "A";
        // Both clips are made from the same choice, but each has its own id, so the tests can tell
        // which of them the editor shows.
        first = controller.addClipForState (choice, 0.0, 16.0);
        second = controller.addClipForState (choice, 16.0, 16.0);
        ASSERT_FALSE (first.isNull());
        ASSERT_FALSE (second.isNull());

        editor.isHostShowing = [this] { return hostShowing; };
        editor.onSongChanged = [this] (bool undo) { changes.push_back (undo); };
        editor.setSize (900, 400);
    }

    /** The pitches of the clip's captured pattern, as the song will build them. */
    juce::String recipeNotes (const juce::Uuid& clip)
    {
        // Builds a new node from the recipe on every call, so the result shows what has really
        // been stored and not what an open panel displays. A node that is no pattern gives "none".
        auto node = controller.createClipSourceNode (clip);
        auto* copy = dynamic_cast<Pattern*> (node.get());
        if (copy == nullptr)
            return "none";
        juce::StringArray pitches;
        for (const auto& n : copy->copyNotes())
            pitches.add (juce::String (n.pitch) + "@" + juce::String (n.start));
        return pitches.joinIntoString (" ");
    }

    /** The clip's recipe notes, sorted, as "pitch@start". */
    juce::String sortedNotes (const juce::Uuid& clip)
    {
        // Notes may be stored in the order they were added. With 67@3 written before 64@2, sorting
        // gives "60@0 64@2 67@3" in either case.
        auto notes = juce::StringArray::fromTokens (recipeNotes (clip), " ", "");
        notes.sort (true);
        return notes.joinIntoString (" ");
    }

    /** Another edit of the clip's node that the open panel never saw (another editor, an undo). */
    void addNoteBehindThePanel (const juce::Uuid& clip, double start, int pitch)
    {
        // Edits a separate copy and stores it through the controller. That moves the recipe's
        // revision on while the open panel still holds the earlier node and revision.
        auto other = controller.createClipSourceNode (clip);
        auto* otherPattern = dynamic_cast<Pattern*> (other.get());
        ASSERT_NE (otherPattern, nullptr);
        Note note;
        note.start = start;
        note.duration = 1.0;
        note.pitch = pitch;
        otherPattern->addNote (note);
        controller.updateRecipeNode (clip, *otherPattern);
    }

    juce::uint64 revisionOf (const juce::Uuid& clip)
    {
        // Both lookups are dereferenced directly, so the clip and its recipe must be in the
        // document.
        auto& document = controller.getDocument();
        return document.findRecipe (document.findClip (clip)->recipeId)->revision;
    }

    // Looked up anew on each use, because a refresh may replace the panel and make an older
    // pointer invalid. Gives null when the editor is closed or shows another kind of panel.
    PatternEditorPanel* patternPanel() { return dynamic_cast<PatternEditorPanel*> (editor.getPanel()); }

    /** A double press in the panel's piano roll adds a note there, as a person adds one. */
    void addNoteWithTheMouse (double beat, int pitch)
    {
        auto& grid = patternPanel()->getGrid();
        const auto g = grid.getGeometry();
        // Aims 2 px right of the beat's line and at the middle of the pitch's row, clear of the
        // borders to the neighbouring cells. The grid needs a size first, which is why tests call
        // setSize on it before adding notes.
        const juce::Point<float> at { g.xOf (beat) + 2.0f, g.rowTop (pitch) + g.rowHeight * 0.5f };
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        grid.mouseDown (mouseEventOn (grid, at, at, mods, 2));
        grid.mouseUp (mouseEventOn (grid, at, at, {}, 2));
    }
};
} // namespace

TEST_F (ClipEditorFixture, ANoteAddedInThePanelGoesIntoTheClipsRecipeAndUndoTakesItBack)
{
    ProjectHistory history;
    // The state before the edit has to be in the history first, or undo would have nothing to
    // return to. The callback then adds the state after each change that asks for an undo step.
    history.push (project.saveToStateWithEdit());
    editor.onSongChanged = [&] (bool undo)
    {
        changes.push_back (undo);
        if (undo)
            history.push (project.saveToStateWithEdit());
    };

    editor.refreshEditor ({ first }, false);
    ASSERT_TRUE (editor.isOpen());
    ASSERT_NE (patternPanel(), nullptr);
    EXPECT_EQ (editor.getPanel()->project, nullptr) << "the panel never reaches the live graph";
    EXPECT_EQ (editor.getPanel()->getNode(), editor.getEditorNode());
    EXPECT_EQ (editor.getPanel()->songScopeId, first);
    EXPECT_EQ (editor.getPanel()->getParentComponent(), &editor);
    EXPECT_EQ (recipeNotes (first), "60@0");

    const auto revision = revisionOf (first);
    auto* panelBefore = editor.getPanel();
    patternPanel()->getGrid().setSize (600, 200);
    addNoteWithTheMouse (2.0, 64);

    EXPECT_EQ (recipeNotes (first), "60@0 64@2");
    EXPECT_GT (revisionOf (first), revision) << "the clip is marked for rebuilding";
    EXPECT_EQ (pattern->copyNotes().size(), 1u) << "the live pattern is untouched";
    EXPECT_EQ (changes, std::vector<bool> { true });
    // After its own write the editor adopts the new revision. Without that, the refresh below
    // would take the edit for someone else's and replace the panel in the middle of the user's
    // work.
    EXPECT_EQ (editor.getEditorRecipeRevision(), revisionOf (first));

    // Its own write-back keeps the panel.
    editor.refreshEditor ({ first }, false);
    EXPECT_EQ (editor.getPanel(), panelBefore);

    // Undo brings back the song before the note; the next refresh shows it.
    const auto before = history.undo();
    ASSERT_TRUE (before.isValid());
    juce::String failure;
    ASSERT_TRUE (replaceProjectContents (project, before, failure)) << failure;
    EXPECT_EQ (recipeNotes (first), "60@0");
    editor.refreshEditor ({ first }, false);
    ASSERT_NE (patternPanel(), nullptr);
    EXPECT_EQ (patternPanel()->getPattern()->copyNotes().size(), 1u);

    const auto after = history.redo();
    ASSERT_TRUE (replaceProjectContents (project, after, failure)) << failure;
    editor.refreshEditor ({ first }, false);
    EXPECT_EQ (recipeNotes (first), "60@0 64@2");
    EXPECT_EQ (patternPanel()->getPattern()->copyNotes().size(), 2u);
}

TEST_F (ClipEditorFixture, TheEditorOpensKeepsOrClosesAsTheSelectionAndTheViewChange)
{
    // One step of a sequence. The steps run in order on the same fixture, so each starts from the
    // state the one before left behind, and moving one changes what the later ones mean.
    struct Step
    {
        const char* what;
        std::function<void (ClipEditorFixture&)> act;
        bool open;
        int clip; // 0 none, 1 first, 2 second
        bool samePanel;
    };
    // A clip that is already open stays open as long as it is part of the selection. The panel is
    // replaced when forced, when the recipe changes or when the clip is gone, in which case the
    // next selected clip takes over. While the editor or its view is hidden, a refresh opens
    // nothing, even a forced one.
    const Step steps[] = {
        { "open the first", [] (ClipEditorFixture& f) { f.editor.refreshEditor ({ f.first }, false); }, true, 1,
          false },
        { "shift-select the second",
          [] (ClipEditorFixture& f) {
              f.editor.refreshEditor ({ f.first, f.second }, false);
          },
          true, 1, true },
        { "forced",
          [] (ClipEditorFixture& f) {
              f.editor.refreshEditor ({ f.first, f.second }, true);
          },
          true, 1, false },
        { "a new variation elsewhere",
          [] (ClipEditorFixture& f)
          {
              f.controller.rerollClip (f.first);
              f.editor.refreshEditor ({ f.first, f.second }, false);
          },
          true, 1, false },
        { "the first is gone",
          [] (ClipEditorFixture& f)
          {
              auto& clips = f.controller.getDocument().clips;
              // Removes the clip directly from the document's list, so documentChanged must be
              // called afterwards to make the change known.
              clips.erase (std::remove_if (clips.begin(), clips.end(), [&] (auto& c) { return c.id == f.first; }),
                           clips.end());
              f.controller.documentChanged();
              f.editor.refreshEditor ({ f.first, f.second }, false);
          },
          true, 2, false },
        { "hide editor", [] (ClipEditorFixture& f) { f.editor.setEditorVisible (false); }, false, 0, false },
        { "refresh while hidden", [] (ClipEditorFixture& f) { f.editor.refreshEditor ({ f.second }, true); }, false, 0,
          false },
        { "show editor",
          [] (ClipEditorFixture& f)
          {
              f.editor.setEditorVisible (true);
              f.editor.refreshEditor ({ f.second }, true);
          },
          true, 2, false },
        { "view not showing",
          [] (ClipEditorFixture& f)
          {
              f.hostShowing = false;
              f.editor.refreshEditor ({ f.second }, false);
          },
          false, 0, false },
        { "shown again",
          [] (ClipEditorFixture& f)
          {
              f.hostShowing = true;
              f.editor.refreshEditor ({ f.second }, true);
          },
          true, 2, false },
        { "nothing selected", [] (ClipEditorFixture& f) { f.editor.refreshEditor ({}, false); }, false, 0, false },
    };

    // A panel seen at the step before carries a mark (a new one may take the old one's address).
    static const juce::Identifier seen ("seenByTest");
    for (const auto& s : steps)
    {
        s.act (*this);
        EXPECT_EQ (editor.isOpen(), s.open) << s.what;
        // Translates the step's number into a clip id. A closed editor is expected to report the
        // null id.
        const auto expectedClip = s.clip == 1 ? first : s.clip == 2 ? second : juce::Uuid::null();
        EXPECT_EQ (editor.getEditorClipId(), expectedClip) << s.what;
        if (s.open)
        {
            ASSERT_NE (editor.getPanel(), nullptr) << s.what;
            EXPECT_EQ (editor.getPanel()->getProperties().contains (seen), s.samePanel) << s.what;
            // Marks the panel for the next step: finding the mark there proves it is the same
            // object, and a rebuilt panel comes without it.
            editor.getPanel()->getProperties().set (seen, true);
        }
        else
            EXPECT_EQ (editor.getPanel(), nullptr) << s.what;
        EXPECT_EQ (editor.getEditorNode() != nullptr, s.open) << s.what;
    }
    EXPECT_TRUE (changes.empty()) << "opening and closing report nothing";
}

TEST_F (ClipEditorFixture, ThePanelFillsThePaneAndPaintsInEveryTheme)
{
    ScopedApplicationLook look;
    editor.refreshEditor ({ first }, false);
    ASSERT_TRUE (editor.isOpen());
    struct Size
    {
        int width, height;
    };
    for (const auto size : { Size { 1024, 280 }, Size { 2560, 600 } })
        for (int theme = 0; theme < 3; ++theme)
        {
            KalvoTheme::setTheme (theme);
            look.lookAndFeel.applyThemeColours();
            // Passes the newly applied colours on to the open panel, which stays the same through
            // all sizes and themes.
            editor.sendLookAndFeelChange();
            editor.setSize (size.width, size.height);
            const auto where = juce::String (size.width) + " theme " + juce::String (theme);
            auto* panel = editor.getPanel();
            EXPECT_EQ (panel->getBounds(), editor.getLocalBounds()) << where;

            juce::Image image (juce::Image::ARGB, size.width, size.height, true);
            {
                juce::Graphics g (image);
                editor.paintEntireComponent (g, false);
            }
            savePng (image, "song-clip-editor-" + juce::String (size.width) + "-theme" + juce::String (theme));
            // The header shows the node's name; the piano roll its note.
            EXPECT_GT (
                countPixelsUnlike (image.getClippedImage (panel->getNameLabel().getBounds()), KalvoTheme::surface()),
                10)
                << where;
            EXPECT_TRUE (panel->getNameLabel().getBounds().getRight() <= panel->getWidth()) << where;
        }
    // The theme outlives the test, so the dark one is set again for whatever runs next.
    KalvoTheme::setTheme (KalvoTheme::dark);
}

TEST_F (ClipEditorFixture, APanelLeftBehindByAnotherEditOfItsNodeNeverWritesTheOldNodeBack)
{
    editor.refreshEditor ({ first }, false);
    ASSERT_NE (patternPanel(), nullptr);
    patternPanel()->getGrid().setSize (600, 200);

    // Another edit of the same node reaches the recipe behind the panel (another editor, an undo).
    addNoteBehindThePanel (first, 3.0, 67);
    ASSERT_EQ (sortedNotes (first), "60@0 67@3");

    // A note added in the panel that never saw that edit does not put the old node back.
    addNoteWithTheMouse (2.0, 64);
    // The panel's copy held 60 and 64 but not 67. Writing it would have lost the other edit, so
    // the recipe keeps its two notes and the 64 is dropped.
    EXPECT_EQ (sortedNotes (first), "60@0 67@3");
    EXPECT_TRUE (changes.empty()) << "nothing reached the song";

    // The next refresh shows the recipe's node; what is added there is written.
    editor.refreshEditor ({ first }, false);
    ASSERT_NE (patternPanel(), nullptr);
    EXPECT_EQ (patternPanel()->getPattern()->copyNotes().size(), 2u);
    // The refresh made a new panel with a new grid, which needs a size again before its geometry
    // can place a click.
    patternPanel()->getGrid().setSize (600, 200);
    addNoteWithTheMouse (2.0, 64);
    EXPECT_EQ (sortedNotes (first), "60@0 64@2 67@3");
    EXPECT_EQ (changes, std::vector<bool> { true });
}

TEST_F (ClipEditorFixture, AnEditRefusedBecauseTheClipChangedElsewhereSaysSoAndTheEditorShowsTheClipAsItIsNow)
{
    juce::StringArray statuses;
    // The message tells the user that the note was not kept. Without it the refusal would pass
    // silently, as the change callback is not called.
    editor.onStatusMessage = [&statuses] (const juce::String& text) { statuses.add (text); };
    int layouts = 0;
    editor.onLayoutChanged = [&layouts] { ++layouts; };
    editor.refreshEditor ({ first }, false);
    ASSERT_NE (patternPanel(), nullptr);
    patternPanel()->getGrid().setSize (600, 200);

    // An undo or another editor changes the clip's node behind the panel.
    addNoteBehindThePanel (first, 3.0, 67);

    addNoteWithTheMouse (2.0, 64);
    EXPECT_EQ (sortedNotes (first), "60@0 67@3");
    EXPECT_TRUE (changes.empty());
    ASSERT_EQ (statuses.size(), 1);
    EXPECT_EQ (statuses[0], SongClipEditor::refusedEditStatus);

    // Without another refresh from the view, the editor shows the clip as it is now.
    flushMessages();
    // The panel is checked after the queued messages have run, because the refused edit came from
    // a mouse event inside the old panel, which must not be deleted while it is still handling
    // that event.
    ASSERT_NE (patternPanel(), nullptr);
    EXPECT_EQ (patternPanel()->getPattern()->copyNotes().size(), 2u);
    EXPECT_GE (layouts, 1) << "the view lays the new panel out";
    patternPanel()->getGrid().setSize (600, 200);
    addNoteWithTheMouse (2.0, 64);
    EXPECT_EQ (sortedNotes (first), "60@0 64@2 67@3") << "the next edit is kept";
    EXPECT_EQ (changes, std::vector<bool> { true });
    // Still the one message from the refused edit; the accepted one adds none.
    EXPECT_EQ (statuses.size(), 1);
}
