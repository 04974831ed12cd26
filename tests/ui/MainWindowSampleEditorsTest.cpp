/*
 * Loads WAV files into sample nodes through a real main window, then checks that the node, its
 * track and the mixer strips agree. The fixture sizes the window and owns a temporary folder. Each
 * test writes a two-second loop there, opens the mixer panel and repeats its steps for several
 * node kinds in the same window. One test drops the file on the node's editor panel and undoes the
 * drop; the other bounces it in through the panel's actions. The load gives the node a new track,
 * so tracks and strips are looked up afterwards.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "audio/MixerChannelPlugin.h"
#include "composition/sampling/Granular.h"
#include "composition/sampling/Slicer.h"
#include "support/AudioFileTestHelpers.h"
#include "ui/editors/EditorPanelActions.h"
#include "ui/editors/samples/GranularEditorPanel.h"
#include "ui/editors/samples/SlicerEditorPanel.h"
#include "ui/panels/ChannelStrip.h"
#include "ui/panels/MixerPanel.h"
#include "ui/window/SidePanels.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
class MainWindowSampleEditorsTest : public MainWindowTest
{
public:
    void SetUp() override
    {
        // The base goes first: the next line already needs the window in main.
        MainWindowTest::SetUp();
        main->setSize (1400, 900);
        folder.createDirectory();
    }

    void TearDown() override { folder.deleteRecursively(); }

    // createTempFile only picks an unused path and creates nothing, so SetUp has to make the
    // directory before a test writes into it.
    juce::File folder = juce::File::createTempFile ("kalvo_sample_editors_window");
};
} // namespace

TEST_F (MainWindowSampleEditorsTest, ADropOnTheSlicerOrGranularPanelIsOneUndoStepWithTheMixerOpen)
{
    const auto file = folder.getChildFile ("four hits.wav");
    // 2.0 s at 44100 Hz gives 88200 frames, the length that later proves the file was loaded.
    ASSERT_TRUE (writeWavFile (file, makeBurstLoop (44100.0, 2.0, 4, 600.0), 44100.0));
    main->getSidePanels().toggleMixerPanel();
    auto& mixerPanel = main->getSidePanels().getMixer();
    auto& undo = main->getUndo();

    for (const auto kind : { (int) NodeCatalogue::slicer, (int) NodeCatalogue::granular })
    {
        auto* node = add (kind);
        ASSERT_NE (node, nullptr) << kind;
        // The id outlives the node object: after the drop and again after the undo the node is
        // found by id, not through this pointer.
        const auto id = node->getId();
        project().connectNodes (node, 0, &mixer(), 0);
        canvas().selectOnly (canvas().findNodeComponent (node));
        auto* panel = dynamic_cast<SampleSourceEditorPanel*> (main->getEditorPanelHost().getPanel());
        ASSERT_NE (panel, nullptr) << kind << ": the node opens its own panel";
        // Comparing two booleans checks both directions: a slicer must open the slicer panel, and
        // a granular node must not.
        EXPECT_EQ (kind == NodeCatalogue::slicer, dynamic_cast<SlicerEditorPanel*> (panel) != nullptr);
        EXPECT_EQ (kind == NodeCatalogue::granular, dynamic_cast<GranularEditorPanel*> (panel) != nullptr);
        // Counted after adding, connecting and selecting, so that only the drop can account for
        // the one extra step.
        const auto steps = undo.getHistory().getNumSnapshots();
        const auto framesBefore = dynamic_cast<DecodedSampleNode*> (node)->getAudioBuffer().getNumSamples();
        // Were the old audio also 88200 frames long, the checks after the drop and the undo would
        // pass with nothing loaded.
        ASSERT_NE (framesBefore, 88200);

        ASSERT_TRUE (panel->isInterestedInFileDrag ({ file.getFullPathName() }));
        panel->filesDropped ({ file.getFullPathName() }, 5, 5);

        auto* reloaded = dynamic_cast<DecodedSampleNode*> (project().findNode (id));
        ASSERT_NE (reloaded, nullptr) << kind;
        EXPECT_EQ (reloaded->getAudioBuffer().getNumSamples(), 88200) << kind;
        EXPECT_EQ (undo.getHistory().getNumSnapshots(), steps + 1) << kind << ": one undo step";

        // The mixer's strips were made anew around the node's new track: none points at a deleted one.
        const auto* track = project().findTrackForNode (reloaded);
        ASSERT_NE (track, nullptr) << kind;
        const auto stripOnTrack = [&]
        {
            // The strips are fetched anew at each poll, so one built while waiting is found.
            for (const auto& strip : mixerPanel.getStrips())
                if (strip->getTrack() == track)
                    return true;
            return false;
        };
        EXPECT_TRUE (pumpUntil (stripOnTrack, 2000)) << kind << ": a strip on the new track";
        runUiFrames(); // the strips' frame ticks run on the new tracks

        undo.undo();
        auto* restored = dynamic_cast<DecodedSampleNode*> (project().findNode (id));
        ASSERT_NE (restored, nullptr) << kind;
        EXPECT_EQ (restored->getAudioBuffer().getNumSamples(), framesBefore)
            << kind << ": undo brings the old audio back";
    }
}

TEST_F (MainWindowSampleEditorsTest, ABounceIntoASampleNodeKeepsItsMixerChannelAndItsStrip)
{
    const auto file = folder.getChildFile ("bounce.wav");
    ASSERT_TRUE (writeWavFile (file, makeBurstLoop (44100.0, 2.0, 4, 600.0), 44100.0));
    main->getSidePanels().toggleMixerPanel();
    auto& mixerPanel = main->getSidePanels().getMixer();

    for (const auto kind :
         { (int) NodeCatalogue::waveform, (int) NodeCatalogue::slicer, (int) NodeCatalogue::granular })
    {
        SCOPED_TRACE (kind);
        auto* node = add (kind);
        ASSERT_NE (node, nullptr);
        // Clears any wiring the node already has, leaving mixer input 3 as its one route.
        project().disconnectAll (node);
        project().connectNodes (node, 0, &mixer(), 3);
        mixer().setChannelVolumeDb (3, -20.0f);
        main->getSidePanels().refreshMixer();

        // The vocal synth's panel renders and puts its take into the node.
        canvas().selectOnly (canvas().findNodeComponent (node));
        auto* panel = main->getEditorPanelHost().getPanel();
        ASSERT_NE (panel, nullptr);
        ASSERT_NE (panel->actions, nullptr);
        auto* previous = project().findTrackForNode (node);
        // The ID is copied before the bounce because the old track may be gone afterwards.
        // Comparing IDs also avoids mistaking a new track at a reused address for the old one; 0
        // stands for no track.
        const auto before = previous != nullptr ? previous->itemID.value : 0;
        panel->actions->bounceToNode (file, node->getId());
        EXPECT_TRUE (main->getStatus().startsWith ("Bounced Lirune to ")) << main->getStatus();
        auto* track = project().findTrackForNode (node);
        ASSERT_NE (track, nullptr);
        ASSERT_NE (track->itemID.value, before) << "the node's track was made again";

        auto* mixing = KalvoProject::getMixerChannelPlugin (track);
        ASSERT_NE (mixing, nullptr) << "its track carries the Mixer channel at once";
        // -20 dB is 10^(-20/20) = 0.1. No messages are pumped after the bounce, so the gain must
        // already be set when bounceToNode returns.
        EXPECT_NEAR (mixing->inputs[3].gain.load(), 0.1f, 1.0e-4f) << "at the channel's -20 dB";

        // The Mixer shows it on its new track before any frame, and its fader acts there.
        auto* strip = mixerPanel.findStrip (3);
        ASSERT_NE (strip, nullptr);
        EXPECT_EQ (strip->getTrack(), track);
        EXPECT_FALSE (strip->isStale (true));
        // The synchronous notification runs the fader's listeners before setValue returns, so the
        // gain, about 0.501 for -6 dB, can be read on the next line.
        strip->getVolumeFader().setValue (-6.0, juce::sendNotificationSync);
        EXPECT_NEAR (mixing->inputs[3].gain.load(), juce::Decibels::decibelsToGain (-6.0f), 1.0e-3f);

        // Frees channel 3 and puts it back at 0 dB, so the next kind starts without this node's
        // route or the fader's -6 dB.
        project().disconnectAll (node);
        mixer().setChannelVolumeDb (3, 0.0f);
    }
}
