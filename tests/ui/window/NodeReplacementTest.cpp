#include "MainWindowTestSupport.h"

#include "audio/RecordingCapturePlugin.h"
#include "base/SampleStateIO.h"
#include "composition/sampling/Slicer.h"
#include "core/host/KalvoEngine.h"
#include "core/tracks/NodeTrackPlugins.h"
#include "support/AudioMeasurements.h"
#include "ui/editors/EditorPanelActions.h"
#include "ui/editors/NodeEditorPanel.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
class NodeReplacementMainWindowTest : public MainWindowTest
{
public:
    /** The node's editor panel, opened as a click on its card opens it. */
    EditorPanelActions& panelActionsFor (CompositionNode& node)
    {
        canvas().selectOnly (canvas().findNodeComponent (&node));
        auto* panel = main->getEditorPanelHost().getPanel();
        EXPECT_NE (panel, nullptr);
        EXPECT_NE (panel->actions, nullptr);
        return *panel->actions;
    }
};
} // namespace

// What records into a node stops before the node is replaced: the note arming
// and an audio take running into it.
TEST_F (NodeReplacementMainWindowTest, ReplacingTheNodeThatRecordsStopsTheRecordingFirst)
{
    auto* pattern = add (NodeCatalogue::pattern);
    ASSERT_NE (pattern, nullptr);
    const auto patternName = pattern->name;
    panelActionsFor (*pattern).setNoteRecordArmed (pattern->getId(), true);
    ASSERT_TRUE (main->getLiveInput().isNoteRecordArmed());
    ASSERT_EQ (main->getStatus(), "Record armed: " + patternName);

    ASSERT_TRUE (main->getNodeReplacement().replaceNode (pattern, 5002, {}));
    EXPECT_FALSE (main->getLiveInput().isNoteRecordArmed());
    EXPECT_EQ (main->getStatus(), "Replaced with: Generator 1");
    main->getUndo().undo();
    EXPECT_NE (findByName (patternName), nullptr) << "one undo brings the Pattern back";
    EXPECT_EQ (findByName ("Generator 1"), nullptr);

    auto* synth = add (900);
    auto* waveform = add (NodeCatalogue::waveform);
    ASSERT_NE (waveform, nullptr);
    main->getGraph().addWiredConnection (synth, 0, waveform, 0);
    panelActionsFor (*waveform).setAudioRecording (waveform->getId(), true);
    ASSERT_TRUE (main->getLiveInput().isAudioRecording()) << main->getStatus();

    ASSERT_TRUE (main->getNodeReplacement().replaceNode (waveform, 5005, {}));
    EXPECT_FALSE (main->getLiveInput().isAudioRecording()) << "the take into the old node ended";
    EXPECT_EQ (main->getStatus(), "Replaced with: Slicer 1");
    flushMessages(); // the ended take is written (ReplacingTheRecordedNodeKeepsItsTake)
    EXPECT_FALSE (main->getLiveInput().isAudioRecording());
}

// The take that was running into a replaced node is written all the same: into the
// new node when it takes audio, else into the sample store, the status saying where.
TEST_F (NodeReplacementMainWindowTest, ReplacingTheRecordedNodeKeepsItsTake)
{
    auto* device = main->getEngineHost().getEngine().getDeviceManager().getCurrentAudioDevice();
    if (device == nullptr)
        GTEST_SKIP() << "needs a running audio device (the JACK dummy server, KALVO_TEST_JACK=1)";

    ASSERT_GT (main->getEngineHost().getEngine().getPluginManager().scanAndAddFile ("VST3", KALVO_TEST_MULTIOUT_VST3),
               0);
    auto* tone = project().loadPluginAsNode ("Kalvo Test MultiOut", "VST3");
    ASSERT_NE (tone, nullptr);
    project().play();

    struct Case
    {
        const char* what;
        int replaceId;
        NodeType::Code newType;
        bool intoNode;
    };
    const Case cases[] = {
        { "by a Slicer", 5005, NodeType::slicer, true },
        { "by a Granular", 5057, NodeType::granular, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* waveform = add (NodeCatalogue::waveform);
        ASSERT_NE (waveform, nullptr);
        main->getGraph().addWiredConnection (tone, 0, waveform, 0);
        panelActionsFor (*waveform).setAudioRecording (waveform->getId(), true);
        ASSERT_TRUE (main->getLiveInput().isAudioRecording()) << main->getStatus();

        // A quarter of a second of the tone is captured.
        auto* capture = project().getNodeTrackPlugins().getRecordingCapturePlugin (tone);
        ASSERT_NE (capture, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return capture->getNumCaptured() > device->getCurrentSampleRate() / 4; }, 30000));

        ASSERT_TRUE (main->getNodeReplacement().replaceNode (waveform, c.replaceId, {}));
        ASSERT_TRUE (pumpUntil ([&] { return main->getStatus().startsWith ("Audio recorded"); }, 30000))
            << main->getStatus();

        juce::File kept;
        if (c.intoNode)
        {
            auto* replacement = dynamic_cast<Slicer*> (newestOfType (c.newType));
            ASSERT_NE (replacement, nullptr);
            EXPECT_EQ (main->getStatus(), "Audio recorded: " + replacement->name);
            kept = replacement->audioFile;
        }
        else
        {
            const juce::String prefix (
                "Audio recorded, but its node is gone: the take is kept in the sample store as ");
            ASSERT_TRUE (main->getStatus().startsWith (prefix)) << main->getStatus();
            kept = juce::File (main->getStatus().fromFirstOccurrenceOf (prefix, false, false));
            EXPECT_TRUE (kept.isAChildOf (SampleStateIO::getSampleStoreDirectory())) << kept.getFullPathName();
        }

        // What was recorded is in the file: the source's 300 Hz tone.
        ASSERT_TRUE (kept.existsAsFile()) << kept.getFullPathName();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (kept.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_GE ((double) reader->lengthInSamples, device->getCurrentSampleRate() / 4);
        juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
        EXPECT_GT (engine::audiotest::toneAmplitude (audio.getReadPointer (0), audio.getNumSamples(), 300.0,
                                                     reader->sampleRate),
                   0.1);
    }
}
