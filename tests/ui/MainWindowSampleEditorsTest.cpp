#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "composition/sampling/Granular.h"
#include "composition/sampling/Slicer.h"
#include "support/AudioFileTestHelpers.h"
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
        MainWindowTest::SetUp();
        main->setSize (1400, 900);
        folder.createDirectory();
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("kalvo_sample_editors_window");
};
} // namespace

TEST_F (MainWindowSampleEditorsTest, ADropOnTheSlicerOrGranularPanelIsOneUndoStepWithTheMixerOpen)
{
    const auto file = folder.getChildFile ("four hits.wav");
    ASSERT_TRUE (writeWavFile (file, makeBurstLoop (44100.0, 2.0, 4, 600.0), 44100.0));
    main->getSidePanels().toggleMixerPanel();
    auto& mixerPanel = main->getSidePanels().getMixer();
    auto& undo = main->getUndo();

    for (const auto kind : { (int) NodeCatalogue::slicer, (int) NodeCatalogue::granular })
    {
        auto* node = add (kind);
        ASSERT_NE (node, nullptr) << kind;
        const auto id = node->getId();
        project().connectNodes (node, 0, &mixer(), 0);
        canvas().selectOnly (canvas().findNodeComponent (node));
        auto* panel = dynamic_cast<SampleSourceEditorPanel*> (main->getEditorPanelHost().getPanel());
        ASSERT_NE (panel, nullptr) << kind << ": the node opens its own panel";
        EXPECT_EQ (kind == NodeCatalogue::slicer, dynamic_cast<SlicerEditorPanel*> (panel) != nullptr);
        EXPECT_EQ (kind == NodeCatalogue::granular, dynamic_cast<GranularEditorPanel*> (panel) != nullptr);
        const auto steps = undo.getHistory().getNumSnapshots();
        const auto framesBefore = dynamic_cast<DecodedSampleNode*> (node)->getAudioBuffer().getNumSamples();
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
