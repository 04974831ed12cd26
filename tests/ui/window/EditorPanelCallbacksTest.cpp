/*
 * Opens a node's editor panel in the main window, calls the actions and callbacks the panel has
 * been given, and checks what the window made of them: nodes, status text, undo snapshots, cards
 * and cables. SetUp writes the sound file that the conversions and bounces read. Undo steps are
 * checked as a difference between two calls of steps(). A card's rebuild waits in the message
 * queue, so its test has to call flushMessages() before looking at the result. The last test needs
 * no window and checks the panel's height alone.
 */
#include "MainWindowTestSupport.h"

#include "composition/sampling/Granular.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "support/AudioFileTestHelpers.h"
#include "ui/editors/NodeEditorPanel.h"
#include "ui/window/EditorPanelCallbacks.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** What the window does for its editor panels, reached as a panel reaches it. */
class MainWindowPanelCallbacksTest : public MainWindowTest
{
public:
    juce::TemporaryFile folderFile;
    juce::File audio;

    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The temporary file lends only its name: a folder is made there, and TearDown removes it
        // with all it holds.
        folderFile.getFile().createDirectory();
        // Eight bursts in four seconds: two bars at 120 BPM, with transients to slice at.
        audio = folderFile.getFile().getChildFile ("bounce.wav");
        ASSERT_TRUE (writeWavFile (audio, makeBurstLoop (48000.0, 4.0, 8, 330.0), 48000.0));
    }

    void TearDown() override { folderFile.getFile().deleteRecursively(); }

    // Selects anyNode() so that its panel opens, and hands out that panel's actions. The first
    // call may add a node, so tests take their steps() baseline after it.
    EditorPanelActions& actions()
    {
        auto* panel = openPanelFor (main->getGraph().getMixerNode() != nullptr ? anyNode() : nullptr);
        EXPECT_NE (panel, nullptr);
        EXPECT_NE (panel->actions, nullptr);
        return *panel->actions;
    }

    // Selecting a node's card brings up its panel. With a null node the selection stays as it is
    // and the current panel is returned, if there is one.
    NodeEditorPanel* openPanelFor (CompositionNode* node)
    {
        if (node != nullptr)
            canvas().selectOnly (canvas().findNodeComponent (node));
        return main->getEditorPanelHost().getPanel();
    }

    // Adds a pattern node on the first call and returns the same one from then on, so actions()
    // and a test that calls this mean the same node.
    CompositionNode* anyNode()
    {
        if (editing == nullptr)
            editing = add (NodeCatalogue::pattern);
        return editing;
    }

    int steps() { return main->getUndo().getHistory().getNumSnapshots(); }

    CompositionNode* editing = nullptr;
};
} // namespace

TEST_F (MainWindowPanelCallbacksTest, ConversionsAndBouncesMakeUnconnectedNodesOfTheRightKind)
{
    struct Case
    {
        const char* name;
        std::function<void (EditorPanelActions&, const juce::File&)> act;
        NodeType::Code type;
        const char* status;
    };

    const Case cases[] = {
        { "to Slicer", [] (EditorPanelActions& a, const juce::File& f) { a.convertToSlicer (f); }, NodeType::slicer,
          "Created Slicer from Waveform audio" },
        { "to Waveform", [] (EditorPanelActions& a, const juce::File& f) { a.convertToWaveform (f); },
          NodeType::waveform, "Created Waveform from Slicer audio" },
        { "bounce waveform", [] (EditorPanelActions& a, const juce::File& f) { a.bounceToNewNode (f, "waveform"); },
          NodeType::waveform, "Bounced Lirune to new Waveform" },
        { "bounce slicer", [] (EditorPanelActions& a, const juce::File& f) { a.bounceToNewNode (f, "slicer"); },
          NodeType::slicer, "Bounced Lirune to new Slicer" },
    };

    auto& a = actions();

    for (const auto& c : cases)
    {
        const auto before = steps();
        c.act (a, audio);
        auto* made = newestOfType (c.type);
        ASSERT_NE (made, nullptr) << c.name;
        // Both kinds come up twice in the table, so this node is recorded before the next row
        // looks for the newest.
        known.insert (made->getId().toString());

        EXPECT_EQ (main->getStatus(), c.status) << c.name;
        EXPECT_TRUE (made->inputConnections.empty() && made->outputConnections.empty()) << c.name;
        EXPECT_NE (canvas().findNodeComponent (made), nullptr) << c.name;
        EXPECT_EQ (steps(), before + 1) << c.name;

        if (auto* slicer = dynamic_cast<Slicer*> (made))
        {
            // The file has eight bursts; the test asks for at least four markers, not for an exact
            // count.
            EXPECT_GE (slicer->getSliceMarkers().size(), 4u) << "transient slices";
            EXPECT_TRUE (made->name.startsWith ("Slicer ")) << made->name;
        }
        if (auto* waveform = dynamic_cast<Waveform*> (made))
        {
            // The length is in beats: 4 seconds at 120 / 60 beats a second are 8.
            EXPECT_DOUBLE_EQ (waveform->length, 8.0) << "four seconds at 120 BPM, snapped to the tempo";
        }
    }

    // The kind is compared exactly.
    const auto nodes = project().getNodes().size();
    // A known text, so that any message from the two calls below would show as a change. One has
    // the wrong capital, the other names a real kind of node that this action does not make.
    main->getStatusStrip().setStatus ("before");
    a.bounceToNewNode (audio, "Waveform");
    a.bounceToNewNode (audio, "granular");
    EXPECT_EQ (project().getNodes().size(), nodes);
    EXPECT_EQ (main->getStatus(), "before");
}

TEST_F (MainWindowPanelCallbacksTest, ABounceIntoANodeReplacesItsAudioAndKeepsItsName)
{
    auto* granular = add (NodeCatalogue::granular);
    ASSERT_NE (granular, nullptr);
    const auto name = granular->name;
    auto& a = actions();

    const auto before = steps();
    a.bounceToNode (audio, granular->getId());
    EXPECT_EQ (granular->name, name);
    // The whole file arrives at its own rate: 4 seconds of 48000 samples are 192000.
    EXPECT_EQ (dynamic_cast<Granular*> (granular)->getAudioBuffer().getNumSamples(), 4 * 48000);
    EXPECT_EQ (main->getStatus(), "Bounced Lirune to " + name);
    EXPECT_EQ (steps(), before + 1);

    // A node without audio keeps what it has; a node that is gone: nothing at all.
    auto* pattern = anyNode();
    // The state is compared as text, so a change to anything the node saves would show. The status
    // message still comes, but without an undo step.
    const auto state = pattern->saveState().toXmlString();
    a.bounceToNode (audio, pattern->getId());
    EXPECT_EQ (pattern->saveState().toXmlString(), state);
    EXPECT_EQ (main->getStatus(), "Bounced Lirune to " + pattern->name);
    EXPECT_EQ (steps(), before + 1);
    main->getStatusStrip().setStatus ("before");
    // A new Uuid is random, so no node in the project has it.
    a.bounceToNode (audio, juce::Uuid());
    EXPECT_EQ (steps(), before + 1);
    EXPECT_EQ (main->getStatus(), "before");
}

TEST_F (MainWindowPanelCallbacksTest, TheRecordSwitchArmsItsNodeAndDisarmsWhateverIsArmed)
{
    auto* pattern = anyNode();
    auto* rhythm = add (NodeCatalogue::rhythm);
    auto& a = actions();

    a.setNoteRecordArmed (rhythm->getId(), true);
    EXPECT_TRUE (main->getLiveInput().isNoteRecordArmed());
    EXPECT_EQ (main->getStatus(), "Record armed: " + rhythm->name);

    // Off from another panel still disarms.
    a.setNoteRecordArmed (pattern->getId(), false);
    EXPECT_FALSE (main->getLiveInput().isNoteRecordArmed());
    EXPECT_EQ (main->getStatus(), "Record disarmed");

    a.setNoteRecordArmed (juce::Uuid(), true); // a node that is gone
    EXPECT_FALSE (main->getLiveInput().isNoteRecordArmed());
}

TEST_F (MainWindowPanelCallbacksTest, LiveEditsWaitForTheTimerAndFinishedOnesAreAStepAtOnce)
{
    auto* node = anyNode();
    auto* panel = openPanelFor (node);
    ASSERT_NE (panel, nullptr);

    // A drag: three edits in progress, one undo step when the timer comes.
    const auto before = steps();
    // With false, onNodeChanged() only marks a change as pending, however often it is called.
    for (const auto* label : { "a", "ab", "abc" })
    {
        node->displayName = label;
        panel->onNodeChanged (false);
    }
    EXPECT_EQ (steps(), before);
    // Called directly in place of the timer. It folds the three edits into one step, and the
    // second call below finds nothing pending and adds none.
    main->getUndo().pushPendingSnapshot(); // the 2 Hz tick
    EXPECT_EQ (steps(), before + 1);
    main->getUndo().pushPendingSnapshot();
    EXPECT_EQ (steps(), before + 1);

    node->displayName = "done";
    // With true the edit is finished, and its step is made without waiting for the timer.
    panel->onNodeChanged (true);
    EXPECT_EQ (steps(), before + 2);

    panel->onStatusMessage ("Gain: -3.5 dB");
    EXPECT_EQ (main->getStatus(), "Gain: -3.5 dB");
    // An empty message brings back the resting text.
    panel->onStatusMessage ({});
    EXPECT_EQ (main->getStatus(), "Ready");
}

TEST_F (MainWindowPanelCallbacksTest, ANodesCardIsRebuiltAfterThePanelReturnsAndNotOnceItIsGone)
{
    auto* synth = add (900);
    ASSERT_NE (synth, nullptr);
    auto& a = actions();
    auto* oldCard = canvas().findNodeComponent (synth);
    // Checked before and after: the rebuilt card must have its cable to the mixer again.
    ASSERT_TRUE (hasCable (*synth, 0, mixer(), synth->outputConnections.front().targetPort));

    // Only posts the rebuild, so the card that is on the canvas now stays until the messages run.
    a.rebuildNodeComponent (synth->getId());
    EXPECT_EQ (canvas().findNodeComponent (synth), oldCard); // not yet
    flushMessages();
    auto* newCard = canvas().findNodeComponent (synth);
    // Not compared with the old card: that one may be freed by now and its address used again.
    ASSERT_NE (newCard, nullptr);
    EXPECT_EQ (canvas().getPrimarySelection(), newCard);
    EXPECT_TRUE (hasCable (*synth, 0, mixer(), synth->outputConnections.front().targetPort));
    EXPECT_EQ (main->getEditorPanelHost().getPanel()->getNodeId(), synth->getId());

    // Deleted before the call runs: nothing happens.
    const auto cards = canvas().getNodeComponents().size();
    // The order matters here: the rebuild is already waiting when its node goes. When it runs, the
    // id leads to no node, so only the deletion changes the number of cards.
    a.rebuildNodeComponent (synth->getId());
    main->getNodeDeletion().deleteNode (synth);
    flushMessages();
    EXPECT_EQ (canvas().getNodeComponents().size(), cards - 1);
}

// The canvas above keeps 180 pixels of the area while the panel wants more.
TEST (EditorPanelHost, TheViewportTakesWhatThePanelWantsButLeavesTheCanvasItsShare)
{
    // The height is what the panel wants, at most the area less 180, but at least 56, and no more
    // than the area itself. For 2000 in 900 that is 720; for 2000 in 200 only 20 would be left, so
    // the 56 wins; for 100 in 40 the whole area of 40 is taken.
    struct Case
    {
        int desired, area, height;
    };

    const Case cases[] = {
        { 30, 900, 56 },   { 56, 900, 56 },    { 200, 900, 200 }, { 2000, 900, 720 }, { 720, 900, 720 },
        { 721, 900, 720 }, { 2000, 400, 220 }, { 2000, 200, 56 }, { 100, 40, 40 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorPanelHost::viewportHeightFor (c.desired, c.area), c.height) << c.desired << " in " << c.area;
}
