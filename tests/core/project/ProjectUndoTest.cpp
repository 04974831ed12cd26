/*
 * Drives a project through chains of edits and checks that stepping back and forward through
 * ProjectHistory gives the same project again. Snapshots come from saveToStateWithEdit and go into
 * the history; undo() and redo() hand one back, restoreFromState loads it, and
 * reconnectNodesAfterLoad has to follow before the nodes are looked at. The first test does this
 * at length with a hosted LV2 plug-in, the other two with a built-in instrument's patch and with
 * the mastering chain. After a restore, nodes are looked up by id or name, not through pointers
 * taken before it.
 */
#include "ProjectFixtures.h"

#include "audio/mastering/MasteringChainPlugin.h"
#include "core/host/KalvoEngine.h"
#include "core/project/ProjectHistory.h"
#include "support/MdaLv2.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

// One snapshot at the start and one per step make at most 131. If each step adds one, 71 of them
// come from the delete at step 60 and the steps after it, so the history must keep at least 72 for
// the undo to bring the plug-in back.
constexpr int numSteps = 130;
constexpr int deleteStep = 60;
constexpr int jx10Parameter = 6; // "VCF Freq"
constexpr float jx10Value = 0.21f;

/** What the main window does around the project: a snapshot after every
    action, and a restore with the reconnection on undo and redo. */
struct UndoRig
{
    explicit UndoRig (ManualClockProject& p) : project (*p.project) {}

    // Keeps two lists in step: expected gets an entry exactly when the history does and drops its
    // oldest at the same limit, so expected[i] belongs to snapshot i. Pushes must come before the
    // first undo, as expected and lastPushed do not follow a restore.
    void push()
    {
        project.markChanged();
        const auto snapshot = project.saveToStateWithEdit();

        if (snapshot.isEquivalentTo (lastPushed))
            return; // an action that changed nothing adds no step

        history.push (snapshot);
        lastPushed = snapshot;
        expected.push_back (project.saveToState());

        if ((int) expected.size() > ProjectHistory::maxSnapshots)
            expected.erase (expected.begin());
    }

    // A failed ASSERT leaves just this function, not the test that called it; the caller goes on
    // to its own comparison.
    void restore (const juce::ValueTree& snapshot)
    {
        ASSERT_TRUE (snapshot.isValid());
        ASSERT_TRUE (project.restoreFromState (snapshot));
        project.reconnectNodesAfterLoad();
    }

    // The index comes from the history, so this is the state that the last undo() or redo() moved
    // to.
    juce::ValueTree expectedNow() const { return expected[(size_t) history.getCurrentIndex()]; }

    KalvoProject& project;
    ProjectHistory history;
    std::vector<juce::ValueTree> expected; // saveToState of each snapshot the history holds
    juce::ValueTree lastPushed;
};

// Searches by name because the node is deleted and brought back during the test; null means the
// project does not hold it at this step.
PluginNode* findJx10 (KalvoProject& project)
{
    for (const auto& node : project.getNodes())
        if (auto* plugin = node->asPluginNode(); plugin != nullptr && plugin->name == "MDA JX10")
            return plugin;

    return nullptr;
}

TEST (ProjectUndo, MoreThanAHundredMixedStepsUndoAndRedoToTheSameProject)
{
    test::ScopedSampleStore store;
    ManualClockProject p;
    auto& project = *p.project;

    KALVO_REQUIRE_MDA_LV2 (test::addKnownLv2Plugin (*p.engine, "MDA JX10"));

    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    auto* melody = dynamic_cast<Pattern*> (project.addNode (std::make_unique<Pattern>()));
    Note note;
    note.start = 0.5;
    note.duration = 1.0;
    note.pitch = 48;
    melody->addNote (note);
    auto* quadrel = dynamic_cast<PluginNode*> (project.loadInternalPluginAsNode ("quadrel"));
    auto* jx10 = dynamic_cast<PluginNode*> (project.loadPluginAsNode ("MDA JX10", "LV2"));
    ASSERT_TRUE (quadrel != nullptr && jx10 != nullptr);

    project.connectNodes (melody, 0, quadrel, 0);
    project.connectNodes (quadrel, 0, mixer, 0);
    project.connectNodes (melody, 0, jx10, 0);
    project.connectNodes (jx10, 0, mixer, 1);
    // Set on the hosted instance before the first snapshot, so the value has to travel through the
    // saved plug-in state to be found again once the delete is undone.
    test::setHostedParameter (*dynamic_cast<engine::ExternalPlugin*> (jx10->getPlugin())->getAudioPluginInstance(),
                              jx10Parameter, jx10Value);
    const auto jx10Id = jx10->getId();
    const auto quadrelId = quadrel->getId();

    UndoRig rig (p);
    rig.push();
    // The saved mark sits on the first snapshot, which is why the last step must report unsaved
    // changes at the end.
    rig.history.markSaved();

    // A fixed seed gives the same sequence of random values in each run, so a failing step can be
    // found again.
    juce::Random random (42);
    std::vector<juce::Uuid> added;

    for (int step = 1; step <= numSteps; ++step)
    {
        // Step 60 would be a volume change (60 % 8 = 4). The delete takes its place and pushes its
        // own snapshot, as continue skips the push at the end of the loop.
        if (step == deleteStep)
        {
            project.removeNode (findJx10 (project));
            rig.push();
            continue;
        }

        switch (step % 8)
        {
            case 0: added.push_back (project.addNode (std::make_unique<Pattern>())->getId()); break;
            case 1: project.getNodes()[(size_t) random.nextInt ((int) project.getNodes().size())]->posX += 10.0f; break;
            case 2: project.setTempo (60.0 + random.nextInt (120)); break;
            case 3:
                // back() is the Pattern that case 0 added three steps earlier: step 11 connects
                // the one from step 8. At step 3 nothing has been added yet, so the tempo changes
                // instead.
                if (! added.empty())
                    project.connectNodes (project.findNode (added.back()), 0, quadrel, 0);
                else
                    project.setTempo (133.0);
                break;
            case 4:
                dynamic_cast<MixerNode*> (mixer)->setChannelVolumeDb (0, -1.0f * (float) random.nextInt (40));
                break;
            case 5: project.setMasterKey (random.nextInt (12), step % 3 == 0 ? "Minor" : "Dorian"); break;
            case 6: added.push_back (project.addNode (test::makeTransformer ("Strum"))->getId()); break;
            case 7:
                // Takes out the oldest added node, together with its connection if case 3 had
                // wired it, so the undo has to bring connections back too. Step 7 removes the
                // Strum of step 6; step 15 removes the connected Pattern of step 8.
                if (! added.empty())
                {
                    project.removeNode (project.findNode (added.front()));
                    added.erase (added.begin());
                }
                // Gives -0.35 dB at step 7 and -0.75 dB at step 15: a new value each time, so this
                // step adds a snapshot whether or not a node was removed.
                quadrel->setNodeGainDb (-0.5f * (float) step / 10.0f);
                break;
        }

        rig.push();
    }

    // The edits must fill the history to its limit, otherwise the walk below would be shorter than
    // intended.
    ASSERT_EQ (rig.history.getNumSnapshots(), ProjectHistory::maxSnapshots);
    ASSERT_EQ (findJx10 (project), nullptr);

    // Back through every step the history keeps; the delete is undone on the way.
    auto sawJx10Return = false;

    while (rig.history.canUndo())
    {
        rig.restore (rig.history.undo());
        ASSERT_TRUE (project.saveToState().isEquivalentTo (rig.expectedNow()))
            << "undo to " << rig.history.getCurrentIndex() << ": "
            << test::firstDifference (rig.expectedNow(), project.saveToState());

        // The flag limits this check to the first state that has the plug-in again, the one just
        // before the delete; the older states hold it as well.
        if (auto* back = findJx10 (project); back != nullptr && ! sawJx10Return)
        {
            sawJx10Return = true;
            EXPECT_EQ (back->getId(), jx10Id);
            auto* external = dynamic_cast<engine::ExternalPlugin*> (back->getPlugin());
            ASSERT_NE (external, nullptr);
            ASSERT_NE (external->getAudioPluginInstance(), nullptr);
            EXPECT_NEAR (external->getAudioPluginInstance()->getParameters()[jx10Parameter]->getValue(), jx10Value,
                         1.0e-4f);
            ASSERT_NE (back->getTrack(), nullptr);

            // It sounds: only its track is heard while the pattern plays.
            auto* restoredQuadrel = dynamic_cast<PluginNode*> (project.findNode (quadrelId));
            // The melody feeds both synths, so with this track muted the level measured below has
            // to come from the restored plug-in.
            restoredQuadrel->getTrack()->setMute (true);
            const auto audio = test::renderProject (p, 2.0);
            EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.01f);
            restoredQuadrel->getTrack()->setMute (false);
        }
    }

    EXPECT_TRUE (sawJx10Return);
    EXPECT_EQ (rig.history.getCurrentIndex(), 0);

    // And forward again to the last step, where the plug-in is gone once more.
    while (rig.history.canRedo())
    {
        rig.restore (rig.history.redo());
        ASSERT_TRUE (project.saveToState().isEquivalentTo (rig.expectedNow()))
            << "redo to " << rig.history.getCurrentIndex() << ": "
            << test::firstDifference (rig.expectedNow(), project.saveToState());
    }

    EXPECT_EQ (findJx10 (project), nullptr);
    EXPECT_TRUE (rig.history.hasUnsavedChanges());
}

TEST (ProjectUndo, AnUndoneDeleteOfABuiltInInstrumentBringsItsPatchBack)
{
    test::ScopedSampleStore store;
    ManualClockProject p;
    auto& project = *p.project;
    auto* quadrel = dynamic_cast<PluginNode*> (project.loadInternalPluginAsNode ("quadrel"));
    dynamic_cast<engine::FourOscPlugin*> (quadrel->getPlugin())->filterFreqValue = 101.0f;
    const auto id = quadrel->getId();
    const auto tracksBefore = project.getEdit()->getNumAudioTracks();

    ProjectHistory history;
    // Snapshot 0 has the synth and snapshot 1 does not; each undo() below lands on 0 and the
    // redo() on 1.
    history.push (project.saveToStateWithEdit());
    project.removeNode (quadrel);
    history.push (project.saveToStateWithEdit());
    EXPECT_LT (project.getEdit()->getNumAudioTracks(), tracksBefore);

    ASSERT_TRUE (project.restoreFromState (history.undo()));
    project.reconnectNodesAfterLoad();

    auto* back = dynamic_cast<PluginNode*> (project.findNode (id));
    ASSERT_NE (back, nullptr);
    auto* synth = dynamic_cast<engine::FourOscPlugin*> (back->getPlugin());
    ASSERT_NE (synth, nullptr);
    EXPECT_FLOAT_EQ (synth->filterFreqValue.get(), 101.0f);
    EXPECT_EQ (project.findTrackForNode (back), back->getTrack());

    // Redo: the node and its track go again; undo once more brings them back once, not twice.
    ASSERT_TRUE (project.restoreFromState (history.redo()));
    project.reconnectNodesAfterLoad();
    EXPECT_EQ (project.findNode (id), nullptr);
    const auto tracksAfterRedo = project.getEdit()->getNumAudioTracks();

    ASSERT_TRUE (project.restoreFromState (history.undo()));
    project.reconnectNodesAfterLoad();
    // The +1 is exact: a second track made for the same node would give +2.
    EXPECT_EQ (project.getEdit()->getNumAudioTracks(), tracksAfterRedo + 1);
}

TEST (ProjectUndo, TheMasteringChainComesBackWithAnUndoAndFromAFile)
{
    test::ScopedSampleStore store;
    ManualClockProject p;
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);
    auto& project = *p.project;
    project.addNode (std::make_unique<MixerNode>());
    project.ensureMasterTrack();
    auto* chain = project.getMasteringChain();
    ASSERT_NE (chain, nullptr);

    chain->setBypassed (false);
    chain->setInputGainDb (-4.0f);
    ProjectHistory history;
    history.push (project.saveToStateWithEdit());
    const juce::TemporaryFile file (".klv");
    ASSERT_TRUE (project.saveToFile (file.getFile()));

    // The file and snapshot 0 both hold -4 dB. The gain moves to 2 dB before the undo and to 6 dB
    // before the load, so each of them has something to put back.
    chain->setInputGainDb (2.0f);
    history.push (project.saveToStateWithEdit());

    ASSERT_TRUE (project.restoreFromState (history.undo()));
    project.reconnectNodesAfterLoad();
    // The undo must keep the same plug-in object, so the old pointer can still be used below;
    // after the file is loaded the chain is fetched again.
    ASSERT_EQ (project.getMasteringChain(), chain);
    EXPECT_FLOAT_EQ (chain->getInputGainDb(), -4.0f);

    chain->setInputGainDb (6.0f);
    ASSERT_TRUE (project.loadFromFile (file.getFile()));
    project.reconnectNodesAfterLoad();
    ASSERT_NE (project.getMasteringChain(), nullptr);
    EXPECT_FLOAT_EQ (project.getMasteringChain()->getInputGainDb(), -4.0f);
    EXPECT_FALSE (project.getMasteringChain()->getState().globalBypassed);
}

} // namespace
} // namespace kalvo
