/*
 * Tests how note panels exchange MIDI: saving and importing files, dropping a file in, dragging
 * one out and loading clips from the library menu. The fixture gives each test a pattern with
 * three known notes and a temporary folder, and records change reports and status messages
 * separately. Most round trips go through real files, so times in ticks have to come back as
 * beats. Tests that open menus or choosers need a display and wait on the message loop between
 * steps. A rhythm panel joins in where both editors must behave alike.
 */
#include "ui/editors/pattern/PatternEditorPanel.h"

#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/FactoryMidiClips.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "UiTestHelpers.h"
#include "ui/editors/pattern/PatternMidiFiles.h"
#include "ui/editors/rhythm/RhythmEditorPanel.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** A pattern with three notes in a project, its panel, a folder of its own and the panel's reports. */
struct PatternMidiFixture : public ::testing::Test
{
    // Supplies a unique path only; SetUp turns that path into a directory. It must stand before
    // folder, which is initialised from it.
    juce::TemporaryFile folderFile;
    juce::File folder = folderFile.getFile();
    ManualClockProject p;
    Pattern* pattern =
        dynamic_cast<Pattern*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::pattern)));
    std::unique_ptr<PatternEditorPanel> panel;
    juce::StringArray changes, status;

    void SetUp() override
    {
        folder.createDirectory();
        // The last note ends at 7, so the length of 8 is what rounding up to whole four-beat bars
        // gives again on import.
        pattern->addNotes ({ { 0.0, 1.0, 60, 0.8f }, { 1.5, 0.5, 64, 0.5f }, { 5.0, 2.0, 67, 1.0f } });
        pattern->setLength (8.0);
        panel = std::make_unique<PatternEditorPanel> (pattern);
        panel->project = p.project.get();
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->onStatusMessage = [this] (const juce::String& text) { status.add (text); };
        panel->setNode (pattern);
        panel->setSize (1000, panel->getPreferredHeight());
    }

    void TearDown() override
    {
        // Alert windows sit on the desktop, outside the panel, so one left open by a failed test
        // would still be there for the next.
        closeAlerts();
        folder.deleteRecursively();
    }

    /** The titles of the alert windows open, closing them. */
    static juce::StringArray closeAlerts()
    {
        juce::StringArray texts;
        auto& desktop = juce::Desktop::getInstance();
        // Counts down so that the index stays valid even if a window leaves the desktop during the
        // loop.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            {
                texts.add (alert->getName());
                alert->exitModalState (0);
            }
        flushMessages(); // the alerts close through the message loop

        return texts;
    }

    // Returns a copy, so a list taken before an import can be compared with the notes after it.
    std::vector<Note> notes() const { return pattern->copyNotes(); }

    juce::File writeBytes (const juce::String& name, const void* data, size_t size) const
    {
        auto f = folder.getChildFile (name);
        f.replaceWithData (data, size);
        return f;
    }

    juce::File writeMidi (const juce::String& name, const juce::MidiMessageSequence& track) const
    {
        juce::MidiFile file;
        // 480 ticks make one beat, so an event at 960 lands on beat 2.
        file.setTicksPerQuarterNote (480);
        file.addTrack (track);
        auto f = folder.getChildFile (name);
        // FileOutputStream writes at the end of a file that already exists, so each name should be
        // used once in a folder. It doesn't create parent directories either.
        juce::FileOutputStream out (f);
        file.writeTo (out);
        return f;
    }
};
/** Clicks the panel's MIDI button and chooses "Save MIDI..." from its menu; the chooser
    JUCE shows where the system has none, once it is open (or null). */
juce::FileChooserDialogBox* saveThroughTheMenu (juce::Button& midiButton)
{
    midiButton.triggerClick();
    if (! pumpUntil ([] { return findPopupMenuWindow() != nullptr; }))
        return nullptr;
    pickPopupMenuItem (1); // after "Load MIDI..."
    // The result of this wait is not needed: if no chooser turned up, the cast below returns null
    // and the caller's assertion stops the test.
    pumpUntil ([]
               { return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()); });
    return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
}

juce::FileBrowserComponent* browserOf (juce::FileChooserDialogBox& box)
{
    // The first browser found inside the box, or null, which callers check before using it where a
    // failure should end the test cleanly.
    const auto browsers = findAllInside<juce::FileBrowserComponent> (box);
    return browsers.empty() ? nullptr : browsers.front();
}
} // namespace

TEST_F (PatternMidiFixture, SaveMidiSuggestsTheNodesLegalNameInTheFolderSavedIntoLastOverItsWindow)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";
    // A system dialog is no JUCE component, so its suggested name and position could not be read
    // here.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the system's own chooser would open, outside the application";

    ScopedApplicationLook look;
    auto* rhythm = dynamic_cast<Rhythm*> (p.project->addNode (NodeFactory::getDefault().createNew (NodeType::rhythm)));
    ASSERT_NE (rhythm, nullptr);
    rhythm->getActiveStateData().lanes[0].hits.push_back ({ 0.0, 0.8f });
    RhythmEditorPanel rhythmPanel (rhythm);
    rhythmPanel.project = p.project.get();
    rhythmPanel.setNode (rhythm);
    rhythmPanel.setSize (1000, rhythmPanel.getPreferredHeight());

    // The element type is spelled out because the two panels have different pointer types, from
    // which a plain braced list could not deduce one.
    for (auto* shown : std::initializer_list<juce::Component*> { panel.get(), &rhythmPanel })
    {
        shown->setTopLeftPosition (300, 200); // away from the middle of the display
        shown->addToDesktop (0);
        shown->setVisible (true);
    }

    struct Case
    {
        const char* what;
        NodeEditorPanel* panel;
        CompositionNode* node;
        const char* name;
        const char* suggested;
    };
    // Characters not allowed in file names become underscores, and an empty name falls back to the
    // kind of node in lower case.
    const Case cases[] = {
        { "a slash", panel.get(), pattern, "a/b", "a_b.mid" },
        { "no name", panel.get(), pattern, "", "pattern.mid" },
        { "a colon", &rhythmPanel, rhythm, "Kit: 2", "Kit_ 2.mid" },
        { "no rhythm name", &rhythmPanel, rhythm, "", "rhythm.mid" },
    };

    // The starting folder while nothing has been saved. The four cases dismiss the chooser without
    // saving, so it stays the same for all of them and they have to run before the real save
    // below.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.node->name = c.name;
        c.node->displayName = "the user's label"; // the file is named after the node's name
        auto& button = c.panel == panel.get() ? panel->getMidiButton() : rhythmPanel.getMidiButton();
        auto* box = saveThroughTheMenu (button);
        ASSERT_NE (box, nullptr);
        auto* browser = browserOf (*box);
        ASSERT_NE (browser, nullptr);

        const auto suggested = browser->getSelectedFile (0);
        EXPECT_EQ (suggested.getFileName(), c.suggested);
        EXPECT_EQ (suggested.getParentDirectory().getFullPathName(), home.getFullPathName());

        // Over the panel's window, not in the middle of the display.
        EXPECT_LT (box->getScreenBounds().getCentre().getDistanceFrom (c.panel->getScreenBounds().getCentre()), 2);
        box->exitModalState (0);
        // The old chooser has to be gone before the next round, which looks for whatever component
        // is modal and would otherwise find this one.
        pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    }

    // Saved into a folder of the user's choice: the next suggestion is in that folder.
    pattern->name = "riff";
    auto* box = saveThroughTheMenu (panel->getMidiButton());
    ASSERT_NE (box, nullptr);
    auto editors = findAllInside<juce::TextEditor> (*box);
    ASSERT_FALSE (editors.empty());
    // A full path without an extension steers the save into the test's folder; the file expected
    // below is take.mid.
    editors.front()->setText (folder.getChildFile ("take").getFullPathName(), true);
    ASSERT_NE (findButton (*box, "Save"), nullptr);
    findButton (*box, "Save")->triggerClick();
    EXPECT_TRUE (pumpUntil ([this] { return folder.getChildFile ("take.mid").existsAsFile(); }));

    box = saveThroughTheMenu (panel->getMidiButton());
    ASSERT_NE (box, nullptr);
    // The folder comes from the last save and the name from the node, so "take" is not offered
    // again.
    EXPECT_EQ (browserOf (*box)->getSelectedFile (0).getFullPathName(),
               folder.getChildFile ("riff.mid").getFullPathName());
    box->exitModalState (0);
    pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
}

TEST_F (PatternMidiFixture, SavedNotesImportBackExactlyAndTheSaveNameEndsInMid)
{
    const auto before = notes();
    // The extension given is replaced rather than added to, so take.txt leads to take.mid and no
    // text file appears.
    ASSERT_TRUE (panel->saveMidiFile (folder.getChildFile ("take.txt")));
    const auto saved = folder.getChildFile ("take.mid");
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("take.txt").exists());
    ASSERT_TRUE (panel->saveMidiFile (folder.getChildFile ("plain")));
    EXPECT_TRUE (folder.getChildFile ("plain.mid").existsAsFile());
    EXPECT_TRUE (changes.isEmpty()); // saving changes nothing

    // Replaces the notes and the length first, so that the checks below can pass only through the
    // import.
    pattern->clearNotes();
    pattern->addNote ({ 3.0, 1.0, 40 });
    pattern->setLength (32.0);
    ASSERT_TRUE (panel->importMidiFile (saved));

    const auto after = notes();
    ASSERT_EQ (after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (after[i].start, before[i].start) << i;
        EXPECT_DOUBLE_EQ (after[i].duration, before[i].duration) << i;
        EXPECT_EQ (after[i].pitch, before[i].pitch) << i;
        // MIDI stores velocity in 7 bits, so 0.5, or 63.5 of 127, can't come back exactly; one
        // step of difference is accepted. Starts and durations must match exactly.
        EXPECT_NEAR (after[i].velocity, before[i].velocity, 1.0f / 127.0f) << i;
    }
    EXPECT_DOUBLE_EQ (pattern->getActiveStateData().length, 8.0); // whole bars after the last note
    EXPECT_DOUBLE_EQ (panel->getLengthSlider().getValue(), 8.0);
    // The edits made directly on the pattern reported nothing, so the one commit stands for the
    // whole import, notes and length together.
    EXPECT_EQ (changes, juce::StringArray ("commit"));
}

TEST_F (PatternMidiFixture, OnlyTheLoopRangeIsSavedFromItsStart)
{
    // The loop start becomes time 0 in the file. The first note, 0 to 1, keeps its part after 0.5
    // and so lasts 0.5, and the note at 1.5 moves to 1.0.
    pattern->setLoopStart (0.5);
    pattern->setLoopEnd (4.0);
    const auto saved = folder.getChildFile ("loop.mid");
    ASSERT_TRUE (panel->saveMidiFile (saved));
    ASSERT_TRUE (panel->importMidiFile (saved));

    // The note at 0 reaching into the loop is written from 0; the one at 5 is outside.
    const auto after = notes();
    ASSERT_EQ (after.size(), 2u);
    EXPECT_DOUBLE_EQ (after[0].start, 0.0);
    EXPECT_DOUBLE_EQ (after[0].duration, 0.5);
    EXPECT_EQ (after[0].pitch, 60);
    EXPECT_DOUBLE_EQ (after[1].start, 1.0);
    EXPECT_EQ (after[1].pitch, 64);
}

TEST_F (PatternMidiFixture, ABrokenOrEmptyFileChangesNothingAndSaysWhy)
{
    // Well-formed events with no note among them, so the file can be read but holds nothing to
    // import.
    juce::MidiMessageSequence onlyTempo;
    onlyTempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    onlyTempo.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 10.0);

    juce::MemoryOutputStream valid;
    {
        juce::MidiMessageSequence one;
        one.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0.0);
        one.addEvent (juce::MidiMessage::noteOff (1, 60), 480.0);
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        file.addTrack (one);
        file.writeTo (valid);
    }

    // Starts with the four letters of a real header, so a check on those alone would let it
    // through.
    const char garbage[] = "MThd this is not a MIDI file at all";
    // The MIDI header chunk takes 14 bytes and a track header 8 more, so a cut at 20 falls inside
    // the track's length field.
    const auto cut = juce::jmin ((size_t) 20, valid.getDataSize());
    auto lying = juce::MemoryBlock (valid.getData(), valid.getDataSize());
    // Bytes 18 to 21 hold the track length, highest byte first. Starting them with 7f ff claims
    // more than two billion bytes.
    lying[18] = (char) 0x7f; // the track claims far more bytes than there are
    lying[19] = (char) 0xff;

    struct Case
    {
        const char* name;
        juce::File file;
    };

    const Case cases[] = {
        { "garbage", writeBytes ("garbage.mid", garbage, sizeof (garbage)) },
        { "cut short", writeBytes ("cut.mid", valid.getData(), cut) },
        { "lying track length", writeBytes ("lying.mid", lying.getData(), lying.getSize()) },
        { "empty file", writeBytes ("empty.mid", "", 0) },
        { "no notes", writeMidi ("tempo-only.mid", onlyTempo) },
        { "missing", folder.getChildFile ("missing.mid") },
        { "a folder", folder },
    };

    const auto before = notes();
    // The saved state covers more than the notes, so a changed length or name would show up as
    // well.
    const auto xml = pattern->saveState().toXmlString();

    for (const auto& c : cases)
    {
        status.clear();
        EXPECT_FALSE (panel->importMidiFile (c.file)) << c.name;
        EXPECT_EQ (pattern->saveState().toXmlString(), xml) << c.name;
        // The list is not cleared between cases, so one unwanted report fails its own case and
        // those after it.
        EXPECT_TRUE (changes.isEmpty()) << c.name;
        // Called for each case, whether or not an alert is expected, so that none is counted again
        // in the next one.
        const auto alerts = closeAlerts();
        // For a path that is no existing file, such as the folder, only the refusal and the
        // unchanged pattern are checked.
        if (c.file.existsAsFile())
        {
            ASSERT_EQ (status.size(), 1) << c.name;
            EXPECT_TRUE (status[0].contains (PatternMidiFiles::importFailureText)) << c.name;
            EXPECT_TRUE (status[0].contains (c.file.getFileName())) << c.name;
            EXPECT_EQ (alerts, juce::StringArray ("Couldn't import " + c.file.getFileName())) << c.name;
        }
    }
    EXPECT_EQ (notes(), before);
}

TEST_F (PatternMidiFixture, AMidiFileDroppedOnThePanelIsImportedWhateverTheCaseOfItsExtension)
{
    juce::MidiMessageSequence one;
    // At 480 ticks a beat, 960 to 1440 is a one-beat note at beat 2. It ends at 3, so the length
    // becomes one whole bar of 4.
    one.addEvent (juce::MidiMessage::noteOn (1, 72, 0.5f), 960.0);
    one.addEvent (juce::MidiMessage::noteOff (1, 72), 1440.0);
    const auto upper = writeMidi ("DROP.MID", one);
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("c e g");

    EXPECT_TRUE (panel->isInterestedInFileDrag ({ upper.getFullPathName() }));
    // One MIDI file among those dragged is enough for the panel to take an interest.
    EXPECT_TRUE (panel->isInterestedInFileDrag ({ text.getFullPathName(), upper.getFullPathName() }));
    EXPECT_FALSE (panel->isInterestedInFileDrag ({ text.getFullPathName() }));
    EXPECT_TRUE (PatternMidiFiles::isMidiFile (juce::File ("/x/a.midi")));

    panel->filesDropped ({ text.getFullPathName() }, 10, 10);
    EXPECT_EQ (notes().size(), 3u);
    // The text file comes first in the list and has to be skipped. The import replaces the three
    // notes instead of adding to them, which leaves one.
    panel->filesDropped ({ text.getFullPathName(), upper.getFullPathName() }, 10, 10);
    ASSERT_EQ (notes().size(), 1u);
    EXPECT_EQ (notes()[0].pitch, 72);
    EXPECT_DOUBLE_EQ (notes()[0].start, 2.0);
    EXPECT_DOUBLE_EQ (notes()[0].duration, 1.0);
    EXPECT_DOUBLE_EQ (pattern->getActiveStateData().length, 4.0);
    EXPECT_EQ (changes, juce::StringArray ("commit"));
}

TEST_F (PatternMidiFixture, TheDragOutFileHasALegalNameAndIsWrittenAgainForEachDrag)
{
    // Named after the node's name, not the label the user gave it.
    const auto unique = juce::Uuid().toString();
    pattern->name = "riff: " + unique + "/a";
    pattern->displayName = "label";
    const auto file = panel->makeDragFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_FALSE (file.getFileName().containsAnyOf (":/"));
    // The colon is dropped here, whereas the name suggested for saving puts an underscore in its
    // place.
    EXPECT_TRUE (file.getFileName().startsWith ("riff " + unique));
    EXPECT_TRUE (file.hasFileExtension ("mid"));

    // Spoils the contents so that the second call, which gives the same path, has to write the
    // file again to pass.
    file.replaceWithText ("stale");
    EXPECT_EQ (panel->makeDragFile(), file);
    EXPECT_NE (file.loadFileAsString(), "stale");
    // Lies outside the fixture's folder, so TearDown would not remove it.
    file.deleteFile();

    // With no notes there is nothing to export: the drag gets an empty File and saving returns
    // false.
    pattern->clearNotes();
    EXPECT_EQ (panel->makeDragFile(), juce::File());
    EXPECT_FALSE (panel->saveMidiFile (folder.getChildFile ("empty.mid")));
}

TEST_F (PatternMidiFixture, TheMidiButtonDragsOutOnceAPressAfterEightPixels)
{
    auto& button = panel->getMidiButton();
    juce::StringArray dragged;
    int provided = 0;
    button.fileProvider = [&]
    {
        ++provided;
        return folder.getChildFile ("x.mid");
    };
    // Stands in for the system's drag, so the test can count the drags without starting one.
    button.startExternalDrag = [&dragged] (const juce::File& f) { dragged.add (f.getFileName()); };

    const juce::Point<float> from { 10.0f, 10.0f };
    button.mouseDrag (mouseEventOn (button, { 17.0f, 10.0f }, from));
    EXPECT_EQ (provided, 0); // 7 px: not yet
    // 18 - 10 is 8 px, which reaches the threshold. The move to 40 belongs to the same press and
    // must not ask for the file again.
    button.mouseDrag (mouseEventOn (button, { 18.0f, 10.0f }, from));
    button.mouseDrag (mouseEventOn (button, { 40.0f, 10.0f }, from));
    EXPECT_EQ (provided, 1);
    EXPECT_EQ (dragged, juce::StringArray ("x.mid"));
    EXPECT_TRUE (button.hasDragStarted());

    // Releasing the button ends the press, so the next drag can ask the provider once more.
    button.mouseUp (mouseEventOn (button, { 40.0f, 10.0f }, from));
    EXPECT_FALSE (button.hasDragStarted());
    button.fileProvider = [&]
    {
        ++provided;
        return juce::File();
    };
    button.mouseDrag (mouseEventOn (button, { 40.0f, 10.0f }, from));
    EXPECT_EQ (provided, 2);
    EXPECT_EQ (dragged.size(), 1); // an empty file drags nothing
}

TEST_F (PatternMidiFixture, TheLibraryMenuGroupsClipsByCategoryAndAClipRenamesTheNode)
{
    const auto& clips = getFactoryMidiClips();
    const auto menu = panel->createMidiLibraryMenu();
    juce::StringArray categories;
    // Without recursion the iterator visits the top level only, so it collects the categories and
    // not the clips in their submenus.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        categories.add (it.getItem().text);
    auto sorted = categories;
    sorted.sort (false);
    EXPECT_EQ (categories, sorted);

    // Item numbers start at 1. Both 0, the result of a dismissed menu, and one past the last clip
    // have to be ignored.
    panel->runLibraryItem (0);
    panel->runLibraryItem ((int) clips.size() + 1);
    EXPECT_TRUE (changes.isEmpty());

    if (clips.empty())
        return; // no factory content in this build
    panel->runLibraryItem (1);
    EXPECT_EQ (pattern->name, clips.front().name);
    EXPECT_FALSE (notes().empty());
    EXPECT_EQ (changes, juce::StringArray ("commit"));
}

// The menu loads the clip it shows: a content folder chosen while it is open lists the
// clips anew, another clip now in the place of the one picked.
TEST_F (PatternMidiFixture, TheLibraryMenuLoadsTheClipItShowsAfterTheClipsWereListedAgain)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    const auto makeContent = [this] (const juce::String& name, const std::vector<std::pair<juce::String, int>>& clips)
    {
        const auto content = folder.getChildFile (name);
        content.getChildFile ("waves").createDirectory();
        content.getChildFile ("waves/01.wav").replaceWithText ("RIFF");
        // Has to exist before writeMidi runs, since the name passed there is a path inside this
        // directory.
        content.getChildFile ("pattern_midi").createDirectory();
        for (const auto& [clip, pitch] : clips)
        {
            // A single half-beat note whose pitch tells apart clips that share a name.
            juce::MidiMessageSequence track;
            track.addEvent (juce::MidiMessage::noteOn (1, pitch, 0.8f), 0.0);
            track.addEvent (juce::MidiMessage::noteOff (1, pitch), 240.0);
            writeMidi (name + "/pattern_midi/" + clip + ".mid", track);
        }
        return content;
    };
    // Its destructor also runs when an ASSERT leaves the test early, so the chosen content doesn't
    // carry over to other tests.
    const struct ContentReset
    {
        ~ContentReset() { resources::resetForTesting(); }
    } reset;

    ASSERT_TRUE (resources::chooseContentFolder (makeContent ("first", { { "Walk_Bass_96", 40 } })));
    ASSERT_EQ (getFactoryMidiClips().size(), 1u);

    const ScopedApplicationLook look;
    panel->setBounds (0, 0, 1000, panel->getPreferredHeight());
    panel->addToDesktop (0);
    panel->setVisible (true);
    waitUntilShown (*panel);
    panel->getLibraryButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; })) << "no library menu";
    // Opens the category's submenu; the part of the file name between the underscores is the
    // category, and the number after it becomes the BPM.
    ASSERT_TRUE (pickPopupMenuItemNamed ("Bass", true));
    ASSERT_EQ (popupMenuItemTexts(), juce::StringArray ("Walk (96 BPM)"));

    // Amble now holds the first place that Walk had. Loading by position would give pitch 50, a
    // clip remembered from the first folder pitch 40, and looking the shown clip up again pitch
    // 41.
    ASSERT_TRUE (
        resources::chooseContentFolder (makeContent ("second", { { "Amble_Bass_80", 50 }, { "Walk_Bass_96", 41 } })));
    ASSERT_EQ (getFactoryMidiClips().front().name, "Amble");

    ASSERT_TRUE (pickPopupMenuItemNamed ("Walk (96 BPM)"));
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() == nullptr; }));
    EXPECT_EQ (pattern->name, "Walk");
    ASSERT_EQ (notes().size(), 1u);
    EXPECT_EQ (notes().front().pitch, 41) << "the clip of that name as it is listed now";
    EXPECT_EQ (changes, juce::StringArray ("commit"));
    panel->removeFromDesktop();
}

TEST_F (PatternMidiFixture, TheMidiButtonOfBothNotePanelsSaysAClickOpensItsMenuAndADragExportsTheClip)
{
    auto* rhythm = p.project->addNode (NodeFactory::getDefault().createNew (NodeType::rhythm));
    ASSERT_NE (rhythm, nullptr);
    RhythmEditorPanel rhythmPanel (rhythm);
    rhythmPanel.project = p.project.get();
    rhythmPanel.setNode (rhythm);

    // The braced list compiles only while both panels return the same button type.
    for (auto* button : { &panel->getMidiButton(), &rhythmPanel.getMidiButton() })
    {
        EXPECT_EQ (button->getButtonText(), "MIDI");
        EXPECT_EQ (button->getTitle(), "MIDI menu");
        EXPECT_EQ (button->getTooltip(),
                   "Click for the MIDI menu; drag to a DAW or the file manager to export the clip");
    }
}
