/*
 * Replaces nodes while something records into them and checks that the recording has ended by the
 * time the replacement returns. The test goes through the editor panel's actions to arm a pattern
 * and to start an audio take into a waveform, then reads the live input's flags and the status
 * text. Undo is checked on the first replacement, before the second part adds its own nodes.
 */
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
        // The selection comes first because the panel host is then asked for whichever panel it
        // shows.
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
    // A copy, because the node is replaced below and the pointer must not be used after that;
    // later look-ups go by this name.
    const auto patternName = pattern->name;
    panelActionsFor (*pattern).setNoteRecordArmed (pattern->getId(), true);
    ASSERT_TRUE (main->getLiveInput().isNoteRecordArmed());
    ASSERT_EQ (main->getStatus(), "Record armed: " + patternName);

    ASSERT_TRUE (main->getNodeReplacement().replaceNode (pattern, 5002, {}));
    EXPECT_FALSE (main->getLiveInput().isNoteRecordArmed());
    EXPECT_EQ (main->getStatus(), "Replaced with: Generator 1");
    main->getUndo().undo();
    EXPECT_NE (findByName (patternName), nullptr) << "one undo brings the Pattern back";
    // The same single undo also has to remove the replacement, not leave both nodes side by side.
    EXPECT_EQ (findByName ("Generator 1"), nullptr);

    auto* synth = add (900);
    auto* waveform = add (NodeCatalogue::waveform);
    ASSERT_NE (waveform, nullptr);
    // The waveform gets a source before the take is started; if the take does not start, the
    // assertion below prints the status text as the reason.
    main->getGraph().addWiredConnection (synth, 0, waveform, 0);
    panelActionsFor (*waveform).setAudioRecording (waveform->getId(), true);
    ASSERT_TRUE (main->getLiveInput().isAudioRecording()) << main->getStatus();

    ASSERT_TRUE (main->getNodeReplacement().replaceNode (waveform, 5005, {}));
    EXPECT_FALSE (main->getLiveInput().isAudioRecording()) << "the take into the old node ended";
    EXPECT_EQ (main->getStatus(), "Replaced with: Slicer 1");
    flushMessages(); // the ended take is written
    // Asked again after the queued messages have run, so that none of them may bring the recording
    // state back.
    EXPECT_FALSE (main->getLiveInput().isAudioRecording());
}
