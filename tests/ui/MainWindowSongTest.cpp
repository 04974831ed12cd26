#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "core/song/SongController.h"
#include "song/compiler/RecipeGraph.h"
#include "support/MouseEvents.h"
#include "ui/performance/PerformanceView.h"
#include "ui/song/SongView.h"
#include "ui/song/SongViewImpl.h"
#include "ui/panels/TransportPanel.h"
#include "ui/window/SidePanels.h"
#include "ui/song/panels/ArrangementPanel.h"
#include "ui/song/panels/SongClipEditor.h"
#include "ui/editors/NodeEditorPanel.h"
#include "ui/window/PerformanceWorkspace.h"
#include "ui/window/SongWorkspace.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
class MainWindowSongTest : public MainWindowOnDesktopTest
{
public:
    void TearDown() override { juce::ModifierKeys::currentModifiers = {}; }

    SongView* view() { return main->getSong().getView(); }
    song::SongController& controller() { return *project().getSongController(); }

    /** A pattern playing the first instrument, the Song tab opened and a clip of its state placed at 0. */
    juce::Uuid openSongWithAClip (double lengthBeats)
    {
        auto* pattern = add (NodeCatalogue::pattern);
        auto* synth = add (NodeCatalogue::firstInstrument);
        if (pattern == nullptr || synth == nullptr)
            return {};
        project().connectNodes (pattern, 0, synth, 0);
        click (main->getWorkspace().getSongTab());
        if (view() == nullptr)
            return {};
        controller().refreshParameterBridge();
        if (controller().getStateChoices().empty())
            return {};
        const auto clip = controller().addClipForState (controller().getStateChoices().front(), 0.0, lengthBeats);
        view()->refresh();
        return clip;
    }
};
} // namespace

TEST_F (MainWindowSongTest, TheSongTabOpensTheViewWhichTakesKeysEditsWithUndoAndClosesWithEscape)
{
    click (main->getWorkspace().getSongTab());
    ASSERT_NE (view(), nullptr);
    EXPECT_TRUE (view()->isShowing());
    EXPECT_FALSE (canvas().isVisible());
    EXPECT_EQ (view()->getY(), WorkspaceLayout::topStripHeight);
    EXPECT_EQ (view()->getBottom(), main->getHeight());
    EXPECT_TRUE (main->getWorkspace().getSongTab().getToggleState());
    ASSERT_TRUE (pumpUntil ([this] { return view()->hasKeyboardFocus (true); }));

    // Keys the window does not take reach the view: the cursor moves by the snap (a beat).
    key (juce::KeyPress::rightKey);
    key (juce::KeyPress::rightKey);
    EXPECT_DOUBLE_EQ (view()->getImpl().cursorBeat, 2.0);

    // "+ Section" adds an 8-bar section with an undo step and opens its name editor.
    auto& impl = view()->getImpl();
    click (impl.addSectionButton);
    ASSERT_EQ (controller().getDocument().sections.size(), 1u);
    EXPECT_EQ (controller().getDocument().sections[0].name, "Section 1");
    EXPECT_DOUBLE_EQ (controller().getDocument().sections[0].lengthBeats, 32.0);
    EXPECT_TRUE (impl.nameEditor.isVisible());
    ASSERT_TRUE (impl.nameEditor.hasKeyboardFocus (false));
    impl.nameEditor.insertTextAtCaret ("Verse"); // over the selected old name
    key (juce::KeyPress::returnKey); // the editor answers Return with a posted message
    ASSERT_TRUE (pumpUntil ([&] { return controller().getDocument().sections[0].name == "Verse"; }));
    EXPECT_FALSE (impl.nameEditor.isVisible());

    // Undo (Ctrl+Z) works in the song view: the name, then the section, go back.
    key ('Z', juce::ModifierKeys::commandModifier);
    ASSERT_NE (view(), nullptr);
    ASSERT_EQ (controller().getDocument().sections.size(), 1u);
    EXPECT_EQ (controller().getDocument().sections[0].name, "Section 1");
    key ('Z', juce::ModifierKeys::commandModifier);
    EXPECT_TRUE (controller().getDocument().sections.empty());

    // Escape with nothing selected leaves for the canvas.
    ASSERT_TRUE (pumpUntil ([this] { return view() != nullptr && view()->hasKeyboardFocus (true); }));
    key (juce::KeyPress::escapeKey);
    EXPECT_EQ (view(), nullptr);
    EXPECT_TRUE (canvas().isVisible());

    // The performance view and the song view never show together.
    click (main->getWorkspace().getSongTab());
    ASSERT_NE (view(), nullptr);
    click (main->getWorkspace().getPerformanceTab());
    EXPECT_EQ (view(), nullptr);
    ASSERT_NE (main->getPerformance().getView(), nullptr);
    click (main->getWorkspace().getSongTab());
    ASSERT_NE (view(), nullptr);
    EXPECT_EQ (main->getPerformance().getView(), nullptr);

    // The back button returns to the canvas.
    click (view()->getImpl().backButton);
    ASSERT_TRUE (pumpUntil ([this] { return view() == nullptr; }));
    EXPECT_TRUE (canvas().isVisible());
}

TEST_F (MainWindowSongTest, ASelectedClipOpensItsEditorAndTheViewsRecordAndSceneControlsReachTheSong)
{
    const auto clip = openSongWithAClip (16.0);
    ASSERT_FALSE (clip.isNull());
    project().getSceneManager().storeScene (2, project());
    auto& impl = view()->getImpl();
    impl.refresh();

    // Selecting the clip opens the clip editor with the node's panel.
    impl.selectClip (clip, false, true);
    ASSERT_NE (impl.clipEditor, nullptr) << "the window gives the view its clip editor";
    auto* editor = impl.clipEditor.get();
    EXPECT_TRUE (editor->isOpen());
    EXPECT_EQ (editor->getEditorClipId(), clip);
    ASSERT_NE (editor->getPanel(), nullptr);
    EXPECT_NE (editor->getPanel()->songAutomation, nullptr);
    {
        const ScopedApplicationLook look;
        view()->resized();
        const auto image = main->createComponentSnapshot (main->getLocalBounds());
        savePng (image, "main-window-song-clip-editor");
        const auto pane = main->getLocalArea (&impl.editorViewport, impl.editorViewport.getLocalBounds());
        EXPECT_FALSE (pane.isEmpty());
        EXPECT_GT (countPixelsUnlike (image.getClippedImage (pane), image.getPixelAt (pane.getX(), pane.getY())), 200)
            << "the editor pane shows the panel";
    }

    // A stored scene placed from the Scenes list becomes song content in one undo step.
    const auto undoBefore = main->getUndo().getHistory().getCurrentIndex();
    const auto clipsBefore = controller().getDocument().clips.size();
    impl.placeSource (2, true, 16.0, juce::Uuid::null());
    EXPECT_GT (controller().getDocument().clips.size(), clipsBefore) << impl.statusLabel.getText();
    EXPECT_EQ (main->getUndo().getHistory().getCurrentIndex(), undoBefore + 1);

    // Record starts a take and a second press ends it; either way the result is shown.
    click (impl.recordButton);
    const auto started = controller().isRecording();
    if (started)
        click (impl.recordButton);
    EXPECT_FALSE (controller().isRecording());
    EXPECT_TRUE (impl.statusLabel.getText().isNotEmpty());
}

TEST_F (MainWindowSongTest, TheTransportBarsArrangementStripOpensTheSongViewAndFollowsSongMode)
{
    ArrangementPanel* strip = nullptr;
    for (auto* child : main->getSidePanels().getTransport().getChildren())
        if (auto* s = dynamic_cast<ArrangementPanel*> (child))
            strip = s;
    ASSERT_NE (strip, nullptr) << "the transport bar holds the strip";
    EXPECT_TRUE (strip->isShowing());
    EXPECT_GT (strip->getWidth(), 50);
    EXPECT_FALSE (strip->getEnableToggle().getToggleState());

    click (strip->getOpenButton());
    ASSERT_NE (view(), nullptr) << "\"...\" opens the song view";

    // "Create Song" in the view switches song mode on; the strip follows.
    click (view()->getImpl().createSongButton);
    EXPECT_TRUE (controller().isSongModeEnabled());
    EXPECT_TRUE (strip->getEnableToggle().getToggleState());
}

TEST_F (MainWindowSongTest, ARulerClickSetsWherePlayStartsAndThePlayingTimelineKeepsThePlayheadInView)
{
    ASSERT_FALSE (openSongWithAClip (256.0).isNull());
    auto& impl = view()->getImpl();
    ASSERT_TRUE (pumpUntil ([this] { return ! controller().isPreparing(); }));

    const auto& areas = impl.areas;
    const auto lanes = areas.lanes.toFloat();
    const auto ppb = impl.model.pixelsPerBeat;
    ASSERT_GT (impl.model.xAtBeat (40.0), lanes.getX() + 0.8f * lanes.getWidth()) << "beat 40 lies past 80 %";
    auto inWindow = [&] (float x, float y) { return main->getLocalPoint (view(), juce::Point<float> (x, y)); };

    // A click on the ruler at beat 40 moves the cursor and the song's position there; Space plays from it.
    const auto onRuler = inWindow (impl.model.xAtBeat (40.0), (float) areas.ruler.getCentreY() + 8.0f);
    mouse (onRuler, {});
    mouse (onRuler, juce::ModifierKeys::leftButtonModifier);
    mouse (onRuler, {});
    EXPECT_DOUBLE_EQ (impl.cursorBeat, 40.0);
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (controller().getCurrentBeat() - 40.0) < 1.0e-3; }))
        << "the song's position: " << controller().getCurrentBeat();
    ASSERT_TRUE (view()->hasKeyboardFocus (true));
    key (' ');
    ASSERT_TRUE (pumpUntil ([&] { return controller().isProjectPlaying() && controller().getCurrentBeat() > 40.0; }))
        << impl.statusLabel.getText() << " at " << controller().getCurrentBeat();
    EXPECT_LT (controller().getCurrentBeat(), 44.0) << "it started at the cursor";

    // The timeline scrolls so that the playhead sits at 30 % of the lanes.
    const auto width = (double) lanes.getWidth();
    auto playheadShare = [&] { return (impl.shownPlayheadBeat - impl.model.viewStartBeat) * ppb / width; };
    ASSERT_TRUE (pumpUntil ([&] { return impl.model.viewStartBeat > 0.0; })) << "the timeline never moved";
    EXPECT_NEAR (playheadShare(), 0.3, 0.05);
    {
        const ScopedApplicationLook look;
        const auto image = view()->createComponentSnapshot (view()->getLocalBounds(), true, 1.0f);
        savePng (image, "main-window-song-view-following-the-playhead");
        // The column the line is drawn in: the view truncates, as drawVerticalLine takes an int.
        const auto x = (int) impl.model.xAtBeat (impl.shownPlayheadBeat);
        EXPECT_EQ (image.getPixelAt (x, areas.lanes.getBottom() - 3), view()->findColour (juce::Slider::thumbColourId))
            << "the playhead line, inside the lanes";
    }

    // Scrolled on past the playhead with the wheel, the timeline comes back with the playhead at 10 %.
    const auto over = areas.lanes.getCentre().toFloat();
    juce::MouseWheelDetails wheel {};
    wheel.deltaX = -3.0f;
    view()->mouseWheelMove (test::mouseEventOn (*view(), over, over, {}), wheel);
    ASSERT_LT (playheadShare(), 0.0);
    ASSERT_TRUE (pumpUntil ([&] { return playheadShare() > 0.0; }));
    EXPECT_NEAR (playheadShare(), 0.1, 0.05);

    // Stopped, or playing the live graph with song playback off, the timeline stays where the wheel puts it.
    key (' ');
    ASSERT_TRUE (pumpUntil ([&] { return ! controller().isProjectPlaying(); }));
    for (const auto live : { false, true })
    {
        if (live)
        {
            click (impl.songSwitch);
            ASSERT_FALSE (controller().isSongModeEnabled());
            project().play();
            ASSERT_TRUE (pumpUntil ([&] { return controller().isProjectPlaying(); }));
        }
        view()->mouseWheelMove (test::mouseEventOn (*view(), over, over, {}), wheel);
        const auto start = impl.model.viewStartBeat;
        runUiFrames();
        flushMessages();
        EXPECT_DOUBLE_EQ (impl.model.viewStartBeat, start) << (live ? "live" : "stopped");
    }
    project().stop();
}

TEST_F (MainWindowSongTest, ANewProjectPutsTheArrangementStripBackAtItsStart)
{
    ArrangementPanel* strip = nullptr;
    for (auto* child : main->getSidePanels().getTransport().getChildren())
        if (auto* s = dynamic_cast<ArrangementPanel*> (child))
            strip = s;
    ASSERT_NE (strip, nullptr);
    controller().addSection ("Long", 4.0 * 200.0); // 200 bars: far wider than the strip

    // The wheel over the strip scrolls it on.
    const auto over = main->getLocalPoint (strip, strip->getOverviewBounds().getCentre()).toFloat();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -2.0f;
    main->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, over,
                                       juce::Time::currentTimeMillis(), wheel);
    ASSERT_GT (strip->getScrollOffset(), 0.0f);

    juce::TemporaryFile saved (".klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (saved.getFile()));
    main->getProjectFiles().newProject();
    EXPECT_EQ (strip->getScrollOffset(), 0.0f) << "the new project's song starts at the strip's left edge";
}

// A node deleted on the canvas while the song records the graph stays in the take's
// recipe: the recipe is the graph the take began with.
TEST_F (MainWindowSongTest, ANodeDeletedWhileTheSongRecordsStaysInTheTakesRecipe)
{
    if (juce::SystemStats::getEnvironmentVariable ("KALVO_TEST_JACK", {}).isEmpty())
        GTEST_SKIP() << "needs the JACK dummy server for live playback (KALVO_TEST_JACK=1)";

    auto* generator = add (NodeCatalogue::generator);
    auto* synth = add (NodeCatalogue::firstInstrument);
    ASSERT_NE (generator, nullptr);
    ASSERT_NE (synth, nullptr);
    project().connectNodes (generator, 0, synth, 0);
    const auto generatorId = generator->getId(), synthId = synth->getId();

    click (main->getWorkspace().getSongTab());
    ASSERT_NE (view(), nullptr);
    auto& impl = view()->getImpl();
    click (impl.recordButton);
    ASSERT_TRUE (controller().isRecording()) << impl.statusLabel.getText();
    ASSERT_TRUE (pumpUntil ([this] { return project().getCurrentBeat() > 1.0; }, 30000));

    // On the canvas the Generator goes while the take runs on.
    click (main->getWorkspace().getCanvasTab());
    ASSERT_TRUE (controller().isRecording());
    canvas().selectOnly (canvas().findNodeComponent (generator));
    key (juce::KeyPress::deleteKey);
    ASSERT_EQ (project().findNode (generatorId), nullptr);
    ASSERT_TRUE (controller().isRecording()) << "the deletion leaves the take running";
    const auto deletedAt = project().getCurrentBeat();
    ASSERT_TRUE (pumpUntil ([&] { return project().getCurrentBeat() > deletedAt + 1.0; }, 30000));

    click (main->getWorkspace().getSongTab());
    ASSERT_NE (view(), nullptr);
    auto& shown = view()->getImpl(); // the view is made again when its tab opens it
    click (shown.recordButton);
    ASSERT_FALSE (controller().isRecording());
    EXPECT_EQ (shown.statusLabel.getText(), "Captured audio, MIDI and mix controls. Mix automation remains editable.");

    const auto& document = controller().getDocument();
    bool found = false;
    for (const auto& clip : document.clips)
    {
        const auto* part = document.findPart (clip.partId);
        if (part == nullptr || part->endpointNodeId != synthId)
            continue;

        const auto* recipe = document.findRecipe (clip.recipeId);
        ASSERT_NE (recipe, nullptr);
        found = true;
        EXPECT_TRUE (song::findRecipeGraphNode (recipe->graph, generatorId).isValid())
            << "the deleted Generator plays into the synth in " << recipe->name;
    }
    EXPECT_TRUE (found) << "the synth's part got the take's clips";
}
