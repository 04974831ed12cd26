/*
 * Drives the real main window through its panels, menus, mouse and wheel, and checks when the undo
 * history reports unsaved work. The tests compare two things: the project's saved state as text,
 * and the history's unsaved flag, which should agree about what counts as a change. Input is
 * delivered first, then messages are flushed and UI frames run, because clicks, dialogs and
 * snapshots settle only after that. One test walks a table of changes on a new window each time,
 * and the others cover undo and redo of a stored scene, panning and zooming, loading examples, and
 * the state a new project starts from.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "audio/mastering/MasteringChainPlugin.h"
#include "core/control/ControlInputs.h"
#include "core/control/MidiCCBindingManager.h"
#include "core/control/OscService.h"
#include "core/song/SongController.h"
#include "ui/panels/ChannelStrip.h"
#include "ui/panels/MixerPanel.h"
#include "ui/panels/TransportPanel.h"
#include "ui/scenes/ScenePanel.h"
#include "ui/song/panels/ArrangementPanel.h"
#include "ui/window/PerformanceWorkspace.h"
#include "ui/window/SidePanels.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** The project as its file holds it, less the canvas view (a view is no change of the work). */
juce::String fileText (KalvoProject& project)
{
    auto tree = project.saveToStateWithEdit();
    // With the view left in, the panning test could not expect the same text before and after a
    // drag.
    for (auto* view : { "canvasCentreX", "canvasCentreY", "canvasZoom" })
        tree.removeProperty (view, nullptr);
    return tree.toXmlString();
}

// The accessors look everything up through main on each call. The table test replaces main for
// each case, so a panel reference kept across cases would dangle.
class MainWindowUnsavedChanges : public MainWindowOnDesktopTest
{
public:
    void TearDown() override
    {
        // The modifier state is a JUCE global, so a button or key left down here would carry over
        // into the next test.
        juce::ModifierKeys::currentModifiers = {};
        juce::PopupMenu::dismissAllActiveMenus();
    }

    ScenePanel& scenePanel() { return main->getPerformance().getScenePanel(); }
    TransportPanel& transport() { return main->getSidePanels().getTransport(); }
    MixerPanel& mixerPanel() { return main->getSidePanels().getMixer(); }

    // Opens the mixer only if it is hidden, since the command is a toggle and a second run would
    // close it again. The strips are refreshed before the first one is handed out. The checks are
    // EXPECT because ASSERT returns void and cannot be used in a function that returns a
    // reference.
    ChannelStrip& firstStrip()
    {
        if (! mixerPanel().isShowing())
        {
            EXPECT_TRUE (main->getCommands().runCommand ("toggleMixer"));
        }
        mixerPanel().refresh();
        EXPECT_FALSE (mixerPanel().getStrips().empty());
        return *mixerPanel().getStrips().front();
    }
};

// The change takes the fixture as an argument, so the table can be built once and used with a
// different window per case. An ASSERT that fails inside a change leaves only that lambda, and the
// loop goes on to its own checks.
struct ChangeCase
{
    const char* name;
    std::function<void (MainWindowUnsavedChanges&)> change;
};
} // namespace

TEST_F (MainWindowUnsavedChanges, EveryChangeTheFileHoldsMarksTheProjectUnsaved)
{
    const ScopedApplicationLook look;
    // Slot numbers count from 0. The setup in the loop stores scenes in slots 2 and 6, so slot 4
    // is empty for the first case and slot 2 is there to rename, clear or recall.
    const ChangeCase cases[] = {
        { "a scene stored in an empty slot", [] (MainWindowUnsavedChanges& t)
          { t.scenePanel().handleSlotClick (4, juce::ModifierKeys::commandModifier); } },
        { "a stored scene renamed",
          [] (MainWindowUnsavedChanges& t)
          {
              auto& slot = t.scenePanel().getSlotButton (2);
              slot.showRenameDialog();
              juce::AlertWindow* dialog = nullptr;
              // The dialog may not be up when the call returns, so the search repeats while
              // messages are pumped and leaves the window it finds in dialog.
              ASSERT_TRUE (pumpUntil ([&] { return (dialog = findAlert ("Rename Scene")) != nullptr; }));
              dialog->getTextEditor ("name")->setText ("Breakdown");
              findButton (*dialog, "OK")->triggerClick();
              ASSERT_TRUE (pumpUntil ([&] { return t.project().getSceneManager().getScene (2).name == "Breakdown"; }));
          } },
        { "a stored scene cleared",
          [] (MainWindowUnsavedChanges& t)
          {
              t.scenePanel().getSlotButton (2).showContextMenu();
              ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; }));
              ASSERT_TRUE (pickPopupMenuItem (2)); // "Clear"
              ASSERT_TRUE (pumpUntil ([&] { return ! t.project().getSceneManager().hasScene (2); }));
          } },
        { "another scene recalled", [] (MainWindowUnsavedChanges& t) { t.scenePanel().handleSlotClick (2, {}); } },
        { "the tempo typed", [] (MainWindowUnsavedChanges& t)
          { t.transport().getTempoLabel().setText ("133", juce::sendNotificationSync); } },
        { "the metronome switched on",
          [] (MainWindowUnsavedChanges& t) { t.transport().getMetronomeButton().triggerClick(); } },
        { "the metronome's level", [] (MainWindowUnsavedChanges& t)
          { t.transport().getMetronomeKnob().setValue (0.3, juce::sendNotificationSync); } },
        { "a mixer fader",
          [] (MainWindowUnsavedChanges& t)
          {
              auto& fader = t.firstStrip().getVolumeFader();
              fader.setValue (-9.0, juce::sendNotificationSync);
              // Setting the value from code does not end a drag, so the handler is called by hand
              // as a release would. The check is needed because calling an empty std::function
              // throws.
              if (fader.onDragEnd)
                  fader.onDragEnd();
          } },
        { "a mixer mute", [] (MainWindowUnsavedChanges& t) { t.click (t.firstStrip().getMuteButton()); } },
        { "the mastering chain switched on",
          [] (MainWindowUnsavedChanges& t)
          {
              // Called only to open and refresh the mixer; the strip it returns is not used.
              t.firstStrip();
              t.mixerPanel().getMasteringOnButton().triggerClick();
              // triggerClick posts the click as a message, so it takes effect only once messages
              // are flushed.
              flushMessages();
          } },
        { "song playback switched on",
          [] (MainWindowUnsavedChanges& t)
          {
              const auto strips = findAllInside<ArrangementPanel> (t.transport());
              ASSERT_EQ (strips.size(), 1u);
              strips.front()->getEnableToggle().triggerClick();
          } },
        { "song playback of a song switched on",
          [] (MainWindowUnsavedChanges& t)
          {
              // The section is added, recorded as a step and saved first, so the toggle is the
              // only thing left that can raise the unsaved flag.
              t.project().getSongController()->addSection ("Verse", 16.0);
              t.main->getUndo().pushUndoSnapshot();
              t.main->getProjectFiles().saveProject();
              ASSERT_FALSE (t.main->getUndo().getHistory().hasUnsavedChanges());
              findAllInside<ArrangementPanel> (t.transport()).front()->getEnableToggle().triggerClick();
          } },
        { "a song section added",
          [] (MainWindowUnsavedChanges& t) { t.project().getSongController()->addSection ("Verse", 16.0); } },
        { "Link switched on", [] (MainWindowUnsavedChanges& t) { t.transport().getLinkButton().triggerClick(); } },
        { "OSC switched on",
          [] (MainWindowUnsavedChanges& t) { t.main->getControlInputs().getOscService().setEnabled (true); } },
        { "a MIDI controller learnt for a fader",
          [] (MainWindowUnsavedChanges& t)
          {
              auto& bindings = *t.project().getMidiCCBindingManager();
              MidiCCBindingManager::Binding binding;
              binding.targetType = "volume";
              binding.targetId = t.firstStrip().getCCTargetId();
              // Learning has to be armed before the controller message arrives, since that message
              // supplies the controller to bind.
              bindings.startLearn (binding);
              bindings.handleControllerMessage (7, 64, 1);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A project with a voice, a stored scene in slot 3, saved.
        main = std::make_unique<MainComponent> (juce::File());
        // GoogleTest runs SetUp once per test, not once per case, so it is called again here for
        // the new window, after clearing what the fixture kept from the last one.
        known.clear();
        MainWindowOnDesktopTest::SetUp();
        auto* pattern = add (NodeCatalogue::pattern);
        auto* synth = add (900);
        ASSERT_NE (synth, nullptr);
        main->getGraph().addWiredConnection (pattern, 0, synth, 0);
        main->getUndo().pushUndoSnapshot();
        scenePanel().handleSlotClick (2, juce::ModifierKeys::commandModifier);
        project().setTempo (90.0);
        // Stored after slot 2 and after the tempo moved to 90, so the recall case goes back to a
        // scene older than the current state.
        scenePanel().handleSlotClick (6, juce::ModifierKeys::commandModifier);
        const auto file = juce::File::createTempFile (".klv");
        ASSERT_TRUE (main->getProjectFiles().saveProjectAs (file));
        runUiFrames();
        ASSERT_FALSE (main->getUndo().getHistory().hasUnsavedChanges());
        // Taken after the save and the frames, so anything the frames settle is already in the
        // baseline.
        const auto saved = fileText (project());

        c.change (*this);
        flushMessages();
        runUiFrames();

        // Checks the case itself: if the saved text did not differ, the flag below would have
        // nothing to report.
        EXPECT_NE (fileText (project()), saved) << "the change is one the file holds";
        EXPECT_TRUE (main->getUndo().getHistory().hasUnsavedChanges());
        file.deleteFile();
    }
}

TEST_F (MainWindowUnsavedChanges, AStoredSceneIsOneStepThatUndoTakesBackAndRedoBringsAgain)
{
    scenePanel().handleSlotClick (1, juce::ModifierKeys::commandModifier);
    runUiFrames();
    // The step appears without an explicit snapshot call in this test. One undo then has to remove
    // the whole scene, which shows that it is a single step.
    ASSERT_TRUE (main->getUndo().canUndo());

    main->getUndo().undo();
    runUiFrames();
    EXPECT_FALSE (project().getSceneManager().hasScene (1));
    EXPECT_FALSE (main->getUndo().getHistory().hasUnsavedChanges()) << "back at the saved start";
    ASSERT_TRUE (main->getUndo().canRedo()) << "the frames after an undo keep the redo step";

    main->getUndo().redo();
    runUiFrames();
    EXPECT_TRUE (project().getSceneManager().hasScene (1));
    EXPECT_TRUE (main->getUndo().getHistory().hasUnsavedChanges());
}

TEST_F (MainWindowUnsavedChanges, PanningAndZoomingTheCanvasIsNoStepAndNoChange)
{
    add (NodeCatalogue::pattern);
    main->getUndo().pushUndoSnapshot();
    juce::TemporaryFile file (".klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (file.getFile()));
    runUiFrames();
    // A reference, so the later checks read the live history and not a copy from this point.
    const auto& history = main->getUndo().getHistory();
    ASSERT_FALSE (history.hasUnsavedChanges());
    const auto steps = history.getCurrentIndex();
    const auto saved = fileText (project());

    // A spot of bare canvas, where the person grabs it.
    juce::Point<float> grab;
    // Tries points 40 pixels apart, starting at (60, 60), and stops at the first where the topmost
    // component is the canvas itself and not something lying over it. The origin serves as the
    // mark for nothing found yet.
    for (int y = 60; y < canvas().getHeight() && grab.isOrigin(); y += 40)
        for (int x = 60; x < canvas().getWidth() && grab.isOrigin(); x += 40)
            if (const auto at = main->getLocalPoint (&canvas(), juce::Point<int> (x, y));
                main->getComponentAt (at) == &canvas())
                grab = at.toFloat();
    ASSERT_FALSE (grab.isOrigin()) << "no bare canvas to grab";

    // A middle-button drag, with frames going by as it moves.
    const auto centreBefore = canvas().getViewCentre();
    const auto middle = juce::ModifierKeys (juce::ModifierKeys::middleButtonModifier);
    // A move without buttons comes first so the pointer is in place, then the middle button goes
    // down at the same spot.
    mouse (grab, {});
    mouse (grab, middle);
    for (int i = 1; i <= 10; ++i)
    {
        // Offsets count from the grab point: step 1 is (12, 7) and step 10 is (120, 70). The
        // release below is at that last point, so it adds no movement.
        mouse (grab + juce::Point<float> (12.0f * (float) i, 7.0f * (float) i), middle);
        runUiFrames();
    }
    mouse (grab + juce::Point<float> (120.0f, 70.0f), {});
    runUiFrames();
    // Without this, a drag that never reached the canvas would let the checks at the end pass for
    // nothing.
    ASSERT_NE (canvas().getViewCentre(), centreBefore) << "the drag panned the canvas";

    // The wheel zooms in and out again, frames between.
    const auto zoomBefore = canvas().getZoom();
    // The deltas sum to 0.75, not zero, so the zoom should end away from where it began.
    for (const auto delta : { 0.5f, 0.5f, -0.25f })
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = delta;
        // Event times have to move forward, so each wheel turn comes 30 later than the one before.
        time += 30;
        main->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, grab, time, wheel);
        runUiFrames();
    }
    ASSERT_NE (canvas().getZoom(), zoomBefore) << "the wheel zoomed the canvas";

    flushMessages();
    runUiFrames();
    EXPECT_EQ (history.getCurrentIndex(), steps) << "a view is no undo step";
    EXPECT_FALSE (history.canRedo());
    EXPECT_FALSE (history.hasUnsavedChanges()) << "a view is no change of the work";
    EXPECT_EQ (fileText (project()), saved);
}

TEST_F (MainWindowUnsavedChanges, AFreshStartANewProjectAndEveryExampleOpenSaved)
{
    const auto settle = [this]
    {
        // Plug-ins and views finish what a load started over the next frames.
        for (int i = 0; i < 5; ++i)
        {
            flushMessages();
            runUiFrames();
        }
    };

    settle();
    EXPECT_FALSE (main->getUndo().getHistory().hasUnsavedChanges()) << "a fresh start";

    for (int i = 0; i < main->getProjectFiles().getExampleProjectNames().size(); ++i)
    {
        SCOPED_TRACE (main->getProjectFiles().getExampleProjectNames()[i].toStdString());
        main->getProjectFiles().loadDemoProject (i);
        settle();
        // A load that failed could leave a project without changes and pass the next check, so the
        // status has to show that the example really opened.
        EXPECT_TRUE (main->getStatus().startsWith ("Demo: ")) << main->getStatus();
        EXPECT_FALSE (main->getUndo().getHistory().hasUnsavedChanges());
    }

    main->getProjectFiles().newProject();
    settle();
    EXPECT_FALSE (main->getUndo().getHistory().hasUnsavedChanges()) << "a new project";
}

namespace
{
/** The project as a fresh start would save it, with the ids left out (each run makes new ones) and the view
    (the canvas's own). */
juce::String withoutIds (KalvoProject& project)
{
    auto tree = project.saveToStateWithEdit();
    for (auto* view : { "canvasCentreX", "canvasCentreY", "canvasZoom" })
        tree.removeProperty (view, nullptr);
    // If there is no such child, JUCE returns an invalid tree, and removing a property from that
    // does nothing.
    tree.getChildWithName ("SongDocument").removeProperty ("id", nullptr);
    auto text = tree.toXmlString();
    // Replacing in the text catches an id wherever it occurs, including references from other
    // parts of the state. All nodes end up with the same placeholder, so the comparison cannot
    // tell which node a reference means.
    for (const auto& node : project.getNodes())
        text = text.replace (node->getId().toString(), "<id>");
    return text;
}
} // namespace

TEST_F (MainWindowUnsavedChanges, ANewProjectStartsFromTheDefaultsNotFromTheProjectBefore)
{
    const auto fresh = withoutIds (project());
    const auto freshZoom = canvas().getZoom();
    const auto freshCentre = canvas().getViewCentre();

    // An example at its own tempo, then the user's own changes to the settings and the view.
    const auto names = main->getProjectFiles().getExampleProjectNames();
    ASSERT_FALSE (names.isEmpty());
    main->getProjectFiles().loadDemoProject (0);
    // The values are chosen to differ from the defaults, so a leftover shows: a tempo carried over
    // would read 96 where 120 is expected.
    project().setTempo (96.0);
    transport().getMetronomeButton().triggerClick();
    transport().getMetronomeKnob().setValue (0.2, juce::sendNotificationSync);
    // Delivers the posted metronome click before the save, so the old project really holds that
    // setting.
    flushMessages();
    canvas().centreViewOn ({ 900.0f, 700.0f }, 1.7f);
    main->getProjectFiles().saveProjectAs (juce::File::createTempFile (".klv"));

    main->getProjectFiles().newProject();
    flushMessages();
    runUiFrames();

    EXPECT_EQ (project().getTempo(), 120.0);
    // Zoom and centre need checks of their own because withoutIds strips them from the text.
    EXPECT_FLOAT_EQ (canvas().getZoom(), freshZoom);
    EXPECT_EQ (canvas().getViewCentre(), freshCentre);
    EXPECT_EQ (withoutIds (project()), fresh) << "a new project is the one a fresh start makes";
    // Looks at the button as well as the project, since the panel has to follow the new project
    // too.
    EXPECT_FALSE (transport().getMetronomeButton().getToggleState());
}
