/*
 * Runs whole main components through change, close and restart, and checks what the next session
 * finds: preferences, theme, shortcuts, panel layout, recent projects and recovery files. The
 * fixture points HOME at a scratch folder before a component exists, so sessions within a test
 * share one data folder. Destroying a component is a normal close and another start() is the next
 * session. A crash is imitated by copying files while the component still lives and putting the
 * copy back after it has closed. The theme, the chosen content folder and modal windows outlive a
 * component, so tests reset or dismiss them explicitly.
 */
#include "base/FactoryResources.h"
#include "core/control/ControlInputs.h"
#include "composition/patterns/Pattern.h"
#include "core/persistence/ProjectDocumentReader.h"
#include "core/project/KalvoProject.h"
#include "core/prefs/PreferencesFile.h"
#include "core/prefs/RecoveryFiles.h"
#include "support/ChildProcessHelpers.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/settings/ShortcutEditorPanel.h"
#include "ui/MainComponent.h"
#include "ui/KalvoMenuModel.h"
#include "ui/commands/MenuContents.h"
#include "UiTestHelpers.h"
#include "ui/look/KalvoTheme.h"
#include "ui/window/AppDialogs.h"
#include "ui/window/AppearanceActions.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/ClipboardActions.h"
#include "ui/window/CommandActions.h"
#include "ui/window/ConnectionActions.h"
#include "ui/window/EditorPanelHost.h"
#include "ui/window/GroupActions.h"
#include "ui/window/LiveInput.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/NodeAdding.h"
#include "ui/window/NodeContextMenu.h"
#include "ui/window/NodeDeletion.h"
#include "ui/window/NodePicker.h"
#include "ui/window/NodeReplacement.h"
#include "ui/window/PatchImport.h"
#include "ui/window/PreferencesController.h"
#include "ui/window/SidePanels.h"
#include "ui/modulation/ModulationMatrixPanel.h"
#include "ui/widgets/PanelSplitter.h"
#include "ui/window/PresetActions.h"
#include "ui/window/ProjectFiles.h"
#include "ui/window/RecentProjects.h"
#include "ui/window/RecoveryController.h"
#include "ui/window/SampleNodes.h"
#include "ui/window/TuningActions.h"
#include "ui/window/UndoController.h"
#include "ui/window/WorkspaceLayout.h"

#include <gtest/gtest.h>

using namespace kalvo;
using kalvo::test::ScopedEnvironmentVariable;

namespace
{
// Main components over a private data folder of their own; the file names they share are real.
class PreferencesMainWindowTest : public ::testing::Test
{
protected:
    // Declaration order matters here: the scratch path comes from this name, HOME from the scratch
    // path and the data folders from it too, each initialised from a member above it.
    juce::TemporaryFile scratchName;
    juce::File scratch = scratchName.getFile();
    // JUCE finds the application's data folder under the home folder.
    ScopedEnvironmentVariable homeVariable { "HOME", scratch.getFullPathName() };
    // Set as a member, so it is in place before a test starts a component; the crash test waits in
    // real time for the timed write.
    ScopedEnvironmentVariable interval { "KALVO_RECOVERY_INTERVAL_MS", "200" };
    juce::File dataFolder = scratch.getChildFile (".config/Kalvo");
    juce::File recoveryFolder = dataFolder.getChildFile (RecoveryFiles::folderName);

    void SetUp() override { scratch.createDirectory(); }

    // Runs once the test body's components are gone, so whatever they write at close is in the
    // folder before it is deleted. The theme is static and would otherwise carry over into the
    // next test.
    void TearDown() override
    {
        KalvoTheme::setTheme (0);
        scratch.deleteRecursively();
    }

    // The caller's scope decides when the session closes. Used as start()->..., the component
    // lives just to the end of that statement.
    static std::unique_ptr<MainComponent> start() { return std::make_unique<MainComponent> (juce::File()); }

    // Writes a patch of one node, which is why importing it is expected to return 1. The name goes
    // into both the file name and the XML as it stands, so it must hold no quotes, ampersands or
    // slashes.
    juce::File writePatch (const juce::String& nodeName)
    {
        const auto patch = scratch.getChildFile (nodeName + ".klpatch");
        patch.replaceWithText ("<KalvoPatch><Nodes><CompositionNode type=\"0\" id=\"" + juce::Uuid().toString()
                               + "\" name=\"" + nodeName + "\" posX=\"300\" posY=\"200\"/></Nodes></KalvoPatch>");
        return patch;
    }

    // Imported nodes are numbered: "Keeper" becomes "Keeper 1".
    static bool hasNode (MainComponent& main, const juce::String& name)
    {
        // A prefix match also accepts longer names: asking for "Keep" would find "Keeper 1". Names
        // used in one test must therefore not begin with one another.
        for (const auto& n : main.getProject().getNodes())
            if (n->name.startsWith (name))
                return true;
        return false;
    }

    // Copies the recovery folder as a killed process would leave it.
    juce::File keepRecoveryFolder()
    {
        // Call this while the main component is alive, since a normal close removes its recovery
        // file. The target name is fixed, so a test that needs a second copy deletes the first one
        // beforehand.
        const auto kept = scratch.getChildFile ("kept-recovery");
        EXPECT_TRUE (recoveryFolder.copyDirectoryTo (kept));
        return kept;
    }
};
} // namespace

TEST_F (PreferencesMainWindowTest, PreferencesChangedInOneSessionAreThereInTheNext)
{
    {
        auto main = start();
        main->getPreferences().changePreferences (
            [] (UserPreferences& p)
            {
                p.countInEnabled = true;
                p.tooltipsEnabled = false;
                p.welcomeShown = true;
            });
        // The session is still open here, so the file has to be written by the change itself and
        // not by the close.
        EXPECT_TRUE (dataFolder.getChildFile (PreferencesFile::fileName).existsAsFile());
        main->getKeyboardShortcuts().setKeyForCommand ("undo",
                                                       juce::KeyPress ('y', juce::ModifierKeys::ctrlModifier, 0));
        KalvoTheme::setTheme (2);
    }

    // Without this reset the static theme would still be 2 from the first session, and the check
    // below would pass even if nothing had been read from disk.
    KalvoTheme::setTheme (0);
    auto main = start();
    EXPECT_TRUE (main->getPreferences().getPreferences().countInEnabled);
    EXPECT_FALSE (main->getPreferences().getPreferences().tooltipsEnabled);
    EXPECT_TRUE (main->getPreferences().getPreferences().welcomeShown);
    EXPECT_EQ (KalvoTheme::getThemeId(), 2); // the theme saved at close
    // Looks past the stored value: the setting must also have reached the note recorder that acts
    // on it.
    EXPECT_TRUE (main->getControlInputs().getNoteRecorder().isCountInEnabled());
    EXPECT_EQ (main->getCommands().getCommandForKeyPress (juce::KeyPress ('y', juce::ModifierKeys::ctrlModifier, 0)),
               "undo")
        << "a rebound key comes back";
}

TEST_F (PreferencesMainWindowTest, TheModulationPanelKeepsTheWidthItWasDraggedToAndAHostileOneIsClamped)
{
    {
        auto main = start();
        main->setSize (1400, 900);
        main->getSidePanels().toggleModulationPanel();
        auto& splitter = main->getSidePanels().getModulationSplitter();
        EXPECT_EQ (main->getSidePanels().getModulationWidth(), SidePanels::defaultModulationWidth);
        // Both points are in the splitter's own coordinates, the second being where the press
        // began. The drag goes from x = 3 to x = -87, and the panel lies to the right of the
        // splitter, so it gains 90 pixels.
        splitter.mouseDown (test::mouseEventOn (splitter, { 3.0f, 100.0f }, { 3.0f, 100.0f }));
        splitter.mouseDrag (test::mouseEventOn (splitter, { -87.0f, 100.0f }, { 3.0f, 100.0f })); // 90 px left: wider
        EXPECT_EQ (main->getSidePanels().getModulationWidth(), SidePanels::defaultModulationWidth + 90);
    }
    EXPECT_EQ (start()->getSidePanels().getModulationWidth(), SidePanels::defaultModulationWidth + 90);

    // Both earlier sessions have closed by now, so no live component can write over the edited
    // file.
    const auto file = dataFolder.getChildFile (PreferencesFile::fileName);
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // The file is well-formed and only its value is out of range: it must load, with the width cut
    // to the maximum instead of being rejected.
    xml->setAttribute ("modPanelWidth", 100000);
    ASSERT_TRUE (xml->writeTo (file));
    EXPECT_EQ (start()->getSidePanels().getModulationWidth(), SidePanels::maxModulationWidth);
}

TEST_F (PreferencesMainWindowTest, TheModulationPanelComesBackShownOrHiddenAsItWasLeft)
{
    const auto file = dataFolder.getChildFile (PreferencesFile::fileName);
    // Reads the file afresh at each call. The "no file" text makes a missing or unreadable file
    // show up differently from a wrong attribute value.
    const auto savedVisible = [&file]
    {
        auto xml = juce::parseXML (file);
        return xml != nullptr ? xml->getStringAttribute ("modPanelVisible") : juce::String ("no file");
    };

    for (const bool shown : { true, false })
    {
        SCOPED_TRACE (shown ? "left shown" : "left hidden");
        {
            auto main = start();
            // The command flips the panel, so it is run only when the state differs. The second
            // round starts from the shown panel the first one saved, and so tests a real change to
            // hidden.
            if (main->getSidePanels().isModulationPanelShown() != shown)
            {
                ASSERT_TRUE (main->getCommands().runCommand ("toggleModPanel"));
            }
        }
        EXPECT_EQ (savedVisible(), shown ? "1" : "0");

        auto main = start();
        main->setSize (1400, 900);
        EXPECT_EQ (main->getSidePanels().isModulationPanelShown(), shown);
        auto& panel = main->getSidePanels().getModulationPanel();
        EXPECT_EQ (panel.isVisible(), shown);

        // The panel's header at the right of the canvas: its title and "+ Add" when it shows, bare canvas otherwise.
        const auto image = main->createComponentSnapshot (main->getLocalBounds());
        test::savePng (image, shown ? "preferences-modulation-panel-shown" : "preferences-modulation-panel-hidden");
        // A strip 40 pixels high at the top of the canvas, as wide as the panel's default width.
        // With a window 1400 wide it spans the last defaultModulationWidth pixels up to the right
        // edge.
        const juce::Rectangle<int> header (main->getWidth() - SidePanels::defaultModulationWidth,
                                           main->getCanvas().getY(), SidePanels::defaultModulationWidth, 40);
        // Checked both ways: a hidden panel must also give up its space, not merely stop painting
        // over it.
        EXPECT_EQ (panel.getBounds().contains (header), shown);
        // More than 200 pixels unlike the background count as a drawn header, fewer as bare
        // canvas, so small differences in text rendering do not decide the result.
        EXPECT_EQ (test::countPixelsUnlike (image.getClippedImage (header), KalvoTheme::background()) > 200, shown);
    }
}

TEST_F (PreferencesMainWindowTest, ADamagedPreferencesFileIsReportedAndKept)
{
    dataFolder.createDirectory();
    const auto file = dataFolder.getChildFile (PreferencesFile::fileName);
    // The text stops inside an attribute value, so it cannot be parsed as XML.
    file.replaceWithText ("<KalvoPreferences countInEnabled=\"1");

    auto main = start();
    EXPECT_TRUE (main->getStatus().contains ("damaged")) << main->getStatus();
    // The readable part is not salvaged: the broken text says countInEnabled is 1, yet the
    // default, off, applies.
    EXPECT_FALSE (main->getPreferences().getPreferences().countInEnabled);
    // The damaged text must survive character for character under the added suffix, so that the
    // user can still get at it.
    EXPECT_EQ (dataFolder.getChildFile (juce::String (PreferencesFile::fileName) + PreferencesFile::damagedSuffix)
                   .loadFileAsString(),
               "<KalvoPreferences countInEnabled=\"1");
}

// A first start has no preferences file and a damaged one is set aside: the defaults hold
// either way, tooltips on, and a toolbar button shows its tip to the pointer resting on it.
TEST_F (PreferencesMainWindowTest, AToolbarButtonShowsItsTooltipWithNoPreferencesFileOrADamagedOne)
{
    if (! test::haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    test::ignoreXErrorsAsTheApplicationDoes();
    test::ScopedApplicationLook look;
    const auto file = dataFolder.getChildFile (PreferencesFile::fileName);

    struct Case
    {
        const char* name;
        const char* fileText; // null: no file at all
    };
    const Case cases[] = {
        { "no-preferences-file", nullptr },
        { "damaged-preferences-file", "<KalvoPreferences tooltipsEnabled=\"0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The component of the round before has closed by now and may have left preferences
        // behind. Clearing the folder makes each round start with just the file its case
        // describes, or none.
        dataFolder.deleteRecursively();
        if (c.fileText != nullptr)
        {
            ASSERT_TRUE (dataFolder.createDirectory());
            ASSERT_TRUE (file.replaceWithText (c.fileText));
        }

        auto main = start();
        main->setBounds (0, 0, 1400, 900);
        main->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        main->setVisible (true);
        test::waitUntilShown (*main);
        // A tip shows only while the application is in front.
        ASSERT_TRUE (test::pumpUntil (
            [&]
            {
                // Asked again at each poll, because a window manager may bring the window to the
                // front late or ignore an early request.
                main->toFront (true);
                return juce::Process::isForegroundProcess();
            }));

        auto& button = main->getToolbar().getEffectsButton();
        ASSERT_TRUE (button.isShowing());
        // Converted to the main component's coordinates, which the peer events and the snapshots
        // below use as well.
        const auto centre = main->getLocalPoint (&button, button.getLocalBounds().getCentre());
        // Taken before the pointer arrives, so this image holds the window without the tip and can
        // be compared with the later one.
        const auto before = main->createComponentSnapshot (main->getLocalBounds());

        // The pointer comes in from the canvas onto the button and rests there.
        juce::ModifierKeys::currentModifiers = {};
        // Moves the desktop's pointer to the same spot where the events below end, so that both
        // agree on which component is under the mouse.
        juce::Desktop::setMousePosition (main->localPointToGlobal (centre));
        // Five moves follow, 40, 30, 20, 10 and 0 pixels below the centre, each stamped 20 ms
        // after the one before, so time runs forward along the path.
        auto time = juce::Time::currentTimeMillis();
        for (int dy = 40; dy >= 0; dy -= 10)
            main->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                               centre.translated (0, dy).toFloat(), {},
                                               juce::MouseInputSource::defaultPressure, 0.0f, time += 20);

        juce::TooltipWindow* tip = nullptr;
        ASSERT_TRUE (test::pumpUntil (
            [&]
            {
                // Searched again at each poll, as the tip window may not exist yet at the first
                // ones. The assertion around it also guarantees that tip is not null further down.
                const auto tips = test::findAllInside<juce::TooltipWindow> (*main);
                tip = tips.empty() ? nullptr : tips.front();
                return tip != nullptr && tip->isVisible();
            }))
            << "no tooltip showed";

        // The tip is the button's (its box fits that text), drawn over the window: a box of one
        // colour with writing in it, where the window showed something else before.
        const auto expected =
            tip->getLookAndFeel().getTooltipBounds (button.getTooltip(), tip->getPosition(), main->getLocalBounds());
        EXPECT_EQ (tip->getWidth(), expected.getWidth());
        const auto image = main->createComponentSnapshot (main->getLocalBounds());
        test::savePng (image, "tooltip-at-start-" + juce::String (c.name));
        // Two pixels are cut from each side to keep the tip's border out of the colour counts.
        const auto area = tip->getBounds().reduced (2);
        const auto shown = image.getClippedImage (area);
        const auto box = shown.getPixelAt (2, shown.getHeight() / 2); // the margin before the text
        const auto pixels = area.getWidth() * area.getHeight();
        // Over half the area must have the margin's colour, and the next check wants more than 20
        // pixels that differ, which are the letters. A blank box fails the second check, a
        // see-through one over mixed content the first.
        EXPECT_GT (pixels - test::countPixelsUnlike (shown, box), pixels / 2) << "the tip's box is drawn";
        EXPECT_GT (test::countPixelsUnlike (shown, box), 20) << "its text is written";

        // Both snapshots cover the same bounds, so equal x and y mean the same spot. For a tip
        // area of 100 by 20, more than 1000 of the 2000 pixels must have changed.
        int changed = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                changed += image.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
        EXPECT_GT (changed, pixels / 2) << "the tip covers the window";
    }
}

TEST_F (PreferencesMainWindowTest, LoadedProjectsAreListedAndAMissingOneIsDroppedWhenOpened)
{
    auto main = start();
    const auto first = scratch.getChildFile ("First.klv"), second = scratch.getChildFile ("Second.klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (first));
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (second));
    ASSERT_TRUE (main->getProjectFiles().loadProject (first));
    ASSERT_TRUE (main->getProjectFiles().loadProject (second));

    // Two saves and two loads leave two entries: a file used again moves to the front instead of
    // being listed twice.
    ASSERT_EQ (main->getRecentProjects().getFiles().size(), 2);
    EXPECT_EQ (main->getRecentProjects().getFiles()[0], second);
    const auto recentTxt = dataFolder.getChildFile ("recent.txt");
    // One full path to a line, newest first, with no newline after the last.
    EXPECT_EQ (recentTxt.loadFileAsString(), second.getFullPathName() + "\n" + first.getFullPathName());

    // Deleting the file does not touch the list, so First.klv is still entry 1; it is dropped when
    // opening it fails to find the file.
    first.deleteFile();
    main->getProjectFiles().openRecentFile (1);
    EXPECT_EQ (main->getStatus(), "File not found: First.klv");
    EXPECT_EQ (main->getRecentProjects().getFiles().size(), 1);
    EXPECT_EQ (recentTxt.loadFileAsString(), second.getFullPathName());

    // The next session reads the list back; clearing empties it on disk too.
    main.reset();
    // The old component was reset first. A plain assignment would run start() while the old
    // session was still open, and the new one would read its files before the old one had closed.
    main = start();
    ASSERT_EQ (main->getRecentProjects().getFiles().size(), 1);
    main->getProjectFiles().clearRecentFiles();
    EXPECT_TRUE (recentTxt.loadFileAsString().isEmpty());
}

TEST_F (PreferencesMainWindowTest, SaveSaveAsAndOpenEachPutTheFileInOpenRecentForTheNextSession)
{
    const auto saved = scratch.getChildFile ("Saved.klv");
    {
        auto maker = start();
        ASSERT_TRUE (maker->getProjectFiles().saveProjectAs (saved));
        // Saving listed the file, so the list is emptied again; otherwise the Open case could find
        // it there without having added it.
        maker->getProjectFiles().clearRecentFiles();
    }

    struct Case
    {
        const char* name;
        // Just the Open case uses the file argument; the two saves get their target from the file
        // chooser replaced below.
        std::function<void (MainComponent&, const juce::File&)> act;
    };
    const Case cases[] = {
        { "Save of a new project",
          [] (MainComponent& m, const juce::File&) { m.getCommands().runCommand ("saveProject"); } },
        { "Save As", [] (MainComponent& m, const juce::File&) { m.getCommands().runCommand ("saveProjectAs"); } },
        { "Open", [] (MainComponent& m, const juce::File& file) { m.getProjectFiles().openProjectFile (file); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a file of its own, such as "SaveAs.klv", so a save never meets the file
        // of an earlier round.
        const auto target = scratch.getChildFile (juce::String (c.name).removeCharacters (" ") + ".klv");
        {
            auto main = start();
            // The rounds share a data folder, so the entry from the round before would otherwise
            // be read back and spoil the comparison with a list of one.
            main->getProjectFiles().clearRecentFiles();
            // Stands in for the file dialog and answers at once with the target, so the save
            // commands run through without a window.
            main->getDialogs().getDialogSettings().chooseProjectFileToSave =
                [target] (std::function<void (const juce::File&)> chosen) { chosen (target); };
            c.act (*main, c.name == juce::String ("Open") ? saved : target);
            test::flushMessages();
        }

        // File > Open Recent of the next session lists it, and the menu item is on.
        auto next = start();
        const auto expected = c.name == juce::String ("Open") ? saved : target;
        // Compared as a whole list, so an extra or repeated entry fails as well as a missing one.
        EXPECT_EQ (next->getRecentProjects().getFiles(), juce::Array<juce::File> { expected });
        const auto file = next->getMenuModel()->getMenuForIndex (0, "File");
        // Stays false if the menu has no such item, so a missing "Open Recent" fails just like a
        // disabled one.
        bool recentEnabled = false;
        for (juce::PopupMenu::MenuItemIterator it (file); it.next();)
            if (it.getItem().text == "Open Recent")
                recentEnabled = it.getItem().isEnabled;
        EXPECT_TRUE (recentEnabled);
    }
}

TEST_F (PreferencesMainWindowTest, ExampleProjectsOpenAsUntitledAndAFailedOneIsReported)
{
    const auto content = scratch.getChildFile ("content");
    content.getChildFile ("waves").createDirectory();
    // The content folder needs this probe file to be accepted by chooseContentFolder below; its
    // text does not matter here.
    content.getChildFile (resources::probeFilePath).replaceWithText ("x");
    content.getChildFile ("demo_projects").createDirectory();

    auto main = start();
    ASSERT_EQ (main->getPatchImport().importPatchFile (writePatch ("Neon Lead")), 1);
    // The file name has no space, but the example is listed as "Neon Nights": the name is split
    // before the inner capital.
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (content.getChildFile ("demo_projects/NeonNights.klv")));
    ScopedEnvironmentVariable resourcesDir ("KALVO_RESOURCES_DIR", content.getFullPathName());
    ASSERT_TRUE (resources::chooseContentFolder (content));

    main.reset();
    // A new session is started now that the content folder is chosen. It also reads back the
    // recent list, which is why the file saved above is expected there later.
    main = start();
    EXPECT_EQ (main->getProjectFiles().getExampleProjectNames(), juce::StringArray ("Neon Nights"));

    // With a single example the one valid index is 0; 1 and -1 lie just outside it on either side
    // and must be reported instead of used for a lookup.
    main->getProjectFiles().loadDemoProject (1);
    EXPECT_EQ (main->getStatus(), "Demo project not found");
    main->getProjectFiles().loadDemoProject (-1);
    EXPECT_EQ (main->getStatus(), "Demo project not found");

    main->getProjectFiles().loadDemoProject (0);
    EXPECT_EQ (main->getStatus(), "Demo: Neon Nights");
    EXPECT_TRUE (hasNode (*main, "Neon Lead"));
    // An empty file means untitled, so a plain save cannot write over the example itself.
    EXPECT_EQ (main->getProjectFiles().getCurrentProjectFile(), juce::File());
    // The temporary copy is not listed: only the file saved above is.
    EXPECT_EQ (main->getRecentProjects().getFiles(),
               juce::Array<juce::File> { content.getChildFile ("demo_projects/NeonNights.klv") });
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("NeonNights.klv");
    EXPECT_FALSE (temp.exists());

    // A load that fails says so, and the project stays as it was.
    main->getProjectFiles().newProject();
    ASSERT_EQ (main->getPatchImport().importPatchFile (writePatch ("Keeper")), 1);
    main->getProjectFiles().saveProjectAs (scratch.getChildFile ("Keep.klv"));
    // This loader fails without touching the project, so what remains afterwards shows that
    // loadDemoProject itself neither clears the nodes nor forgets the current file.
    main->getProjectFiles().projectLoader = [] (const juce::File&, juce::String*) { return false; };
    main->getProjectFiles().loadDemoProject (0);
    EXPECT_EQ (main->getStatus(), "Failed to load demo project: Neon Nights");
    EXPECT_TRUE (hasNode (*main, "Keeper"));
    EXPECT_FALSE (hasNode (*main, "Neon Lead"));
    EXPECT_EQ (main->getProjectFiles().getCurrentProjectFile(), scratch.getChildFile ("Keep.klv"));

    // The content folder chosen above is kept outside the main component and would otherwise still
    // be set for later tests.
    resources::resetForTesting();
}

TEST_F (PreferencesMainWindowTest, ChangesAreWrittenToARecoveryFileAndComeBackAfterACrash)
{
    const auto song = scratch.getChildFile ("Song.klv");
    // Declared outside the block because the copy is made while the session lives and needed after
    // it has closed.
    juce::File kept;
    {
        auto main = start();
        ASSERT_TRUE (main->getProjectFiles().saveProjectAs (song));
        // Imported after the save, so the node is in memory and in the recovery file but not in
        // Song.klv. The later checks for it depend on that.
        ASSERT_EQ (main->getPatchImport().importPatchFile (writePatch ("Unsaved Riff")), 1);

        const auto recovery = main->getRecovery().getRecoveryFile();
        EXPECT_TRUE (recovery.getParentDirectory() == recoveryFolder);
        // Nothing asks for the write here: the timer must do it by itself while messages are
        // pumped.
        ASSERT_TRUE (test::pumpUntil ([&] { return recovery.existsAsFile(); }));
        EXPECT_TRUE (recovery.loadFileAsString().contains ("Unsaved Riff"));
        kept = keepRecoveryFolder();
    }

    // A normal close removes it; a crash would not have.
    EXPECT_TRUE (recoveryFolder.findChildFiles (juce::File::findFiles, false, "*.klv.recovery").isEmpty());
    ASSERT_TRUE (kept.copyDirectoryTo (recoveryFolder));

    auto main = start();
    // Starting the component does not make the offer; this separate call does, so the recovery
    // files must be back in place before it.
    main->getRecovery().offerRecoveryAtStart();
    auto* offer = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (offer, nullptr);
    EXPECT_EQ (offer->getName(), "Recover unsaved changes");

    // Opening the same project meanwhile keeps the file being offered.
    ASSERT_TRUE (main->getProjectFiles().loadProject (song));
    // The project on disk was saved before the import, so loading it shows no riff; the node can
    // then come only from the recovery file.
    EXPECT_FALSE (hasNode (*main, "Unsaved Riff"));

    juce::Button* recover = nullptr;
    for (auto* child : offer->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child);
            button != nullptr && button->getButtonText() == "Recover")
            recover = button;
    ASSERT_NE (recover, nullptr);
    // triggerClick is handled through the message queue, so the result is waited for instead of
    // checked at once.
    recover->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return hasNode (*main, "Unsaved Riff"); }));

    // The recovered work belongs to the original project and counts as unsaved, so the save below
    // goes to Song.klv without asking for a name.
    EXPECT_EQ (main->getProjectFiles().getCurrentProjectFile(), song);
    EXPECT_TRUE (main->getUndo().getHistory().hasUnsavedChanges());
    EXPECT_EQ (main->getStatus(), "Recovered unsaved changes: Song.klv");

    // Saving puts the changes in the project; the recovery file goes.
    main->getProjectFiles().saveProject();
    EXPECT_TRUE (recoveryFolder.findChildFiles (juce::File::findFiles, false, "*.klv.recovery").isEmpty());
}

TEST_F (PreferencesMainWindowTest, ARecoveryFileTheProjectReaderWouldRefuseIsNotWrittenAndTheStatusSaysWhy)
{
    // As many nodes as Kalvo opens, and one node added to them.
    const auto wide = scratch.getChildFile ("Wide.klv");
    ASSERT_TRUE (wide.replaceWithText (test::projectOfPatterns (ProjectDocumentReader::maxNodes)));
    auto main = start();
    // Loaded straight into the project: the file is at the limit of 10000 nodes and still opens.
    // The pattern added next makes 10001, which the reader would turn down.
    ASSERT_TRUE (main->getProject().loadFromFile (wide));
    main->getProject().addNode (std::make_unique<Pattern>());

    EXPECT_FALSE (main->getRecovery().writeRecoveryFile());
    EXPECT_EQ (main->getStatus(), "No recovery file for the unsaved changes: it holds 10001 nodes, more than 10000");
    // The refusal must come without leaving a partial file, which the next start would otherwise
    // offer.
    EXPECT_TRUE (recoveryFolder.findChildFiles (juce::File::findFiles, false, "*.klv.recovery").isEmpty());
}

TEST_F (PreferencesMainWindowTest, ADiscardedOfferRemovesTheRecoveryFile)
{
    juce::File kept;
    {
        auto main = start();
        ASSERT_EQ (main->getPatchImport().importPatchFile (writePatch ("Throwaway")), 1);
        // Written directly, so this test does not have to wait for the timer.
        ASSERT_TRUE (main->getRecovery().writeRecoveryFile());
        // A project that was never saved has no file name to borrow, so the recovery file is
        // called "untitled".
        EXPECT_EQ (main->getRecovery().getRecoveryFile().getFileName(), "untitled.klv.recovery");
        kept = keepRecoveryFolder();
    }
    ASSERT_TRUE (kept.copyDirectoryTo (recoveryFolder));

    // Set after the first session has closed. It answers the offer in place of a click, so no
    // modal window may appear below.
    ScopedEnvironmentVariable answer ("KALVO_RECOVERY_ANSWER", "discard");
    auto main = start();
    main->getRecovery().offerRecoveryAtStart();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_FALSE (hasNode (*main, "Throwaway"));
    EXPECT_FALSE (recoveryFolder.getChildFile ("untitled.klv.recovery").exists());
}

TEST_F (PreferencesMainWindowTest, TheRecoveryOfferComesBeforeTheWelcomeWhichOnlyFollowsADecline)
{
    struct Case
    {
        const char* name;
        bool leftARecoveryFile;
        // Null when there is nothing to recover; no offer is then expected and the click is
        // skipped.
        const char* clicked; // on the offer
        bool welcomed;
    };
    const Case cases[] = {
        { "nothing to recover", false, nullptr, true },
        { "offer declined", true, "Discard", true },
        { "changes recovered", true, "Recover", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every round must begin like a first start. A recovery file left over would bring an
        // unwanted offer, and the stored preferences include welcomeShown, which could hold back
        // the welcome.
        recoveryFolder.deleteRecursively();
        dataFolder.getChildFile ("preferences.xml").deleteFile();

        if (c.leftARecoveryFile)
        {
            juce::File kept;
            {
                auto main = start();
                ASSERT_EQ (main->getPatchImport().importPatchFile (writePatch ("Left Behind")), 1);
                ASSERT_TRUE (main->getRecovery().writeRecoveryFile());
                kept = keepRecoveryFolder();
            }
            ASSERT_TRUE (kept.copyDirectoryTo (recoveryFolder));
            // The next round copies to the same folder name, so this copy has to go first.
            kept.deleteRecursively();
        }

        auto main = start();
        main->showStartUpDialogs ({});

        if (c.clicked != nullptr)
        {
            // The offer is the one modal window; the welcome waits behind nothing.
            auto* offer = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            ASSERT_NE (offer, nullptr);
            EXPECT_EQ (offer->getName(), "Recover unsaved changes");
            // Delivers messages already queued, so a welcome posted too early would be found by
            // the check that follows.
            test::flushMessages();
            EXPECT_EQ (test::findDialog ("Welcome"), nullptr);
            auto* button = test::findButton (*offer, c.clicked);
            ASSERT_NE (button, nullptr);
            button->triggerClick();
        }

        if (c.welcomed)
        {
            ASSERT_TRUE (test::pumpUntil ([] { return test::findDialog ("Welcome") != nullptr; }));
            EXPECT_TRUE (test::findDialog ("Welcome")->isCurrentlyModal());
            // Removes the modal dialog, so the next round neither finds it nor sees it as the
            // current modal window in place of the offer.
            delete test::findDialog ("Welcome");
        }
        else
        {
            // Waits for the recovery to finish before looking for a welcome; checked right after
            // the click, its absence would prove nothing.
            ASSERT_TRUE (test::pumpUntil ([&] { return hasNode (*main, "Left Behind"); }));
            test::flushMessages();
            EXPECT_EQ (test::findDialog ("Welcome"), nullptr);
        }
    }
}

namespace
{
// Searches depth first, starting with the root itself, because the panel may sit at any level
// inside the dialog. Returns null if the tree has none.
ShortcutEditorPanel* findShortcutPanel (juce::Component& root)
{
    if (auto* panel = dynamic_cast<ShortcutEditorPanel*> (&root))
        return panel;

    for (auto* child : root.getChildren())
        if (auto* panel = findShortcutPanel (*child))
            return panel;

    return nullptr;
}
} // namespace

TEST_F (PreferencesMainWindowTest, AKeyReboundInTheShortcutWindowWorksAtOnceAndAfterARestart)
{
    if (! test::haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    test::ignoreXErrorsAsTheApplicationDoes();
    const juce::KeyPress newKey ('y', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
    // Kept in the scratch folder, outside the data folder, so nothing the session writes at close
    // can change the copy.
    const auto keptPreferences = scratch.getChildFile ("kept-preferences.xml");

    {
        auto main = start();
        EXPECT_FALSE (main->keyPressed (newKey)) << "nothing is on the key yet";
        main->getCommands().showShortcutSettings();
        ASSERT_TRUE (test::pumpUntil ([] { return test::findDialog ("Keyboard Shortcuts") != nullptr; }));
        auto* panel = findShortcutPanel (*test::findDialog ("Keyboard Shortcuts"));
        ASSERT_NE (panel, nullptr);

        // A click on the command's row, then the new key, as a person rebinds it.
        const auto& rows = panel->getRows();
        // If the command has no row, find_if returns end and this equals the number of rows; the
        // assertion after it then stops the test before the list is used.
        const auto row = (int) std::distance (
            rows.begin(),
            std::find_if (rows.begin(), rows.end(), [] (const auto& r) { return r.commandId == "toggleQwerty"; }));
        ASSERT_LT (row, (int) rows.size());
        auto& list = panel->getList();
        // A ListBox has components just for rows in or near view, so the row must be scrolled in
        // before its component is looked up.
        list.scrollToEnsureRowIsOnscreen (row);
        auto* rowComponent = test::listRowComponent (list, row);
        ASSERT_NE (rowComponent, nullptr);
        const juce::Point<float> at { 40.0f, 10.0f };
        // Press and release at the same point make a click, not a drag, and put the row into key
        // capture.
        rowComponent->mouseDown (test::mouseEventOn (*rowComponent, at, at));
        rowComponent->mouseUp (test::mouseEventOn (*rowComponent, at, at));
        ASSERT_EQ (panel->getCapturingRow(), row);
        EXPECT_TRUE (panel->keyPressed (newKey, &list));

        // The window takes the key at once.
        EXPECT_TRUE (main->keyPressed (newKey));
        EXPECT_TRUE (main->getLiveInput().isQwertyInputOn());
        // The command toggles, so a second press proves the key works both ways and leaves the
        // input off.
        EXPECT_TRUE (main->keyPressed (newKey));
        EXPECT_FALSE (main->getLiveInput().isQwertyInputOn());

        // Written when it changed: the file as a killed session would leave it.
        ASSERT_TRUE (dataFolder.getChildFile (PreferencesFile::fileName).copyFileTo (keptPreferences));
        test::findDialog ("Keyboard Shortcuts")->exitModalState (0);
        // The dialog closes through the message queue; waiting for it keeps the window from
        // outliving the main component at the end of the block.
        ASSERT_TRUE (test::pumpUntil ([] { return test::findDialog ("Keyboard Shortcuts") == nullptr; }));
    }

    // Replaces what the normal close wrote, so the new session sees only what was on disk when the
    // key was changed.
    ASSERT_TRUE (keptPreferences.copyFileTo (dataFolder.getChildFile (PreferencesFile::fileName)));
    auto main = start();
    EXPECT_TRUE (main->keyPressed (newKey));
    EXPECT_TRUE (main->getLiveInput().isQwertyInputOn()) << "the rebound key works after the restart";
    EXPECT_TRUE (main->keyPressed (newKey));
}
