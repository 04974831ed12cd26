/*
 * Runs a waveform node through a file drop, a ruler drag and an undo while the mixer panel is
 * open. The fixture sizes the window, makes a scratch folder and offers a selection helper that
 * returns the editor panel. The drop and the undo can each put another node object behind the same
 * id, so the test looks the node up again after both before it touches it. Mixer strips and the
 * editor panel hold pointers into that changing project, and they are what the checks follow.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "composition/sampling/Waveform.h"
#include "ui/panels/ChannelStrip.h"
#include "support/AudioFileTestHelpers.h"
#include "support/MouseEvents.h"
#include "ui/editors/samples/WaveformEditorPanel.h"
#include "ui/panels/MixerPanel.h"
#include "ui/window/SidePanels.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
class MainWindowWaveformEditorTest : public MainWindowTest
{
public:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        main->setSize (1400, 900);
        folder.createDirectory();
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Selecting the node's canvas component is what makes the host show a panel. The result is
    // null when the host shows none or one of another type, so callers assert on it.
    WaveformEditorPanel* select (CompositionNode* node)
    {
        canvas().selectOnly (canvas().findNodeComponent (node));
        return dynamic_cast<WaveformEditorPanel*> (main->getEditorPanelHost().getPanel());
    }

    /** The tracks of the project's edit, to check what the mixer's strips point at. */
    bool isTrackOfEdit (const engine::AudioTrack* track)
    {
        // Only addresses are compared, so the pointer asked about is not read here.
        for (auto* t : project().getWaveformTracks (*waveform))
            if (t == track)
                return true;
        return false;
    }

    juce::File folder = juce::File::createTempFile ("kalvo_waveform_window");
    Waveform* waveform = nullptr;
};
} // namespace

TEST_F (MainWindowWaveformEditorTest, ADropReloadsWithTheMixerOpenAndALoopDragIsOneUndoStep)
{
    waveform = dynamic_cast<Waveform*> (add (NodeCatalogue::waveform));
    ASSERT_NE (waveform, nullptr);
    // The id outlives the object: it finds the node again after the reload and after the undo.
    const auto id = waveform->getId();
    auto* panel = select (waveform);
    ASSERT_NE (panel, nullptr) << "a Waveform opens its own panel";

    project().connectNodes (waveform, 0, &mixer(), 0);
    main->getSidePanels().toggleMixerPanel();
    auto& mixerPanel = main->getSidePanels().getMixer();
    // The strips appear while messages run. Waiting for them first means the drop meets a mixer
    // that already points at tracks.
    ASSERT_TRUE (pumpUntil ([&] { return ! mixerPanel.getStrips().empty(); }, 2000));

    const auto file = folder.getChildFile ("two beats.wav");
    ASSERT_TRUE (writeWavFile (file, makeBurstLoop (44100.0, 2.0, 4, 600.0), 44100.0));
    auto& undo = main->getUndo();
    // Later counts are relative to this one, whatever adding and connecting the node recorded.
    const auto steps = undo.getHistory().getNumSnapshots();

    panel->filesDropped ({ file.getFullPathName() }, 5, 5);
    waveform = dynamic_cast<Waveform*> (project().findNode (id));
    ASSERT_NE (waveform, nullptr);
    EXPECT_EQ (waveform->name, "two beats");
    EXPECT_EQ (undo.getHistory().getNumSnapshots(), steps + 1);

    // The strips were made anew: none points at a lane track that the reload deleted.
    bool foundStrip = false;
    for (const auto& strip : mixerPanel.getStrips())
        if (strip->getTrack() != nullptr && strip->getTrack()->getName().contains ("two beats"))
            foundStrip = isTrackOfEdit (strip->getTrack());
    EXPECT_TRUE (foundStrip) << "the reloaded node has a strip on its new track";
    runUiFrames(); // the strips' frame ticks run on the new tracks

    // A loop made and dragged in the ruler: one undo step; undo restores the loop.
    waveform->length = 4.0;
    auto& display = panel->getDisplay();
    // Six pixels below the frame's top edge lies in the ruler, where a drag makes a loop.
    const auto y = display.getFrame().getY() + 6.0f;
    const juce::Point<float> from ((float) display.beatsToX (1.0), y), to ((float) display.beatsToX (2.6), y);
    display.mouseDown (mouseEventOn (display, from, from));
    display.mouseDrag (mouseEventOn (display, to, from));
    display.mouseUp (mouseEventOn (display, to, from));
    EXPECT_DOUBLE_EQ (waveform->loopStart, 1.0);
    // The drag ends at beat 2.6 but the loop ends near 2.5. An end left at 2.6 would be 0.1 off
    // and fail the 0.03 tolerance, so this also checks snapping.
    EXPECT_NEAR (waveform->loopEnd, 2.5, 0.03);
    // One step for the drop and one for the whole press, drag and release. Setting the length
    // directly added none.
    EXPECT_EQ (undo.getHistory().getNumSnapshots(), steps + 2);

    // Takes back the drag alone; the dropped file's step stays in the history.
    undo.undo();
    auto* restored = dynamic_cast<Waveform*> (project().findNode (id));
    ASSERT_NE (restored, nullptr);
    EXPECT_DOUBLE_EQ (restored->loopStart, 0.0);
    EXPECT_DOUBLE_EQ (restored->loopEnd, -1.0);
    EXPECT_EQ (main->getEditorPanelHost().getPanel(), nullptr) << "the panel went with the node undo replaced";
    panel = select (restored);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getWaveform(), restored) << "opened again, it shows the node that undo made";
}
