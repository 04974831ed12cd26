/*
 * Checks how the extra output pairs of a multi-out plug-in reach destinations of their own.
 * Connecting an extra pair puts the plug-in in a rack and adds a split track that carries this
 * pair to its target; removing the connection or the node takes the split away again. The plug-in
 * sends a different tone on each pair, so one render shows the level of both. The tests cover
 * creation, reuse, removal, saving and loading, and the track names that tie a split to its node
 * and pair.
 */
#include "HostedTestPlugins.h"

#include "audio/UtilityPlugin.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeFactory.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/RackInstance.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr float pairEffectGainDb = -12.0f;
// Written as a normalised parameter value before saving and expected as the tone's gain after
// loading: 0.5 is about -6 dB.
constexpr float restoredLevel = 0.5f;

/** The multi-out instrument: its main pair into the Mixer, its second pair through a
    utility at -12 dB into the Mixer. */
struct SplitRig
{
    // The instrument is the first node the rig adds, and the restore test relies on that order.
    // The rig keeps a reference to the project, so it must not outlive the HostingProject.
    explicit SplitRig (HostingProject& p) : project (*p.project)
    {
        instrument = project.loadPluginAsNode (multiOutPluginName, "VST3")->asPluginNode();
        mixer = project.addNode (std::make_unique<MixerNode>());
        effect = project.loadInternalEffectAsNode ("utility")->asPluginNode();
        dynamic_cast<UtilityPlugin*> (effect->getPlugin())
            ->gainParam->setParameter (pairEffectGainDb, juce::sendNotification);

        project.connectNodes (instrument, 0, mixer, 0);
        // Port 1 is the second output pair. Making this connection is what creates the split
        // track.
        project.connectNodes (instrument, 1, effect, 0);
        project.connectNodes (effect, 0, mixer, 1);
    }

    KalvoProject& project;
    PluginNode* instrument = nullptr;
    CompositionNode* mixer = nullptr;
    PluginNode* effect = nullptr;
};

// Counts over all audio tracks of the edit and not by node, so a split that was made twice or left
// behind shows up.
int countSplitTracks (KalvoProject& project)
{
    int n = 0;

    for (auto* t : project.getEdit()->getAudioTracks())
        n += isSplitTrack (t) ? 1 : 0;

    return n;
}

/** The levels of the two tones in a render, in dB. */
std::pair<double, double> renderPairLevels (HostingProject& p)
{
    // Both tones are measured on the left channel of the same render, told apart by their
    // frequencies.
    const auto out = renderProject (p, 1.0);
    return { toneLevelDb (out, 0, multiOutMainHz), toneLevelDb (out, 0, multiOutAuxHz) };
}
}

// Four outputs are two pairs, the main one and one extra. Port names count channels from 1, so
// port 1 covers channels 3 and 4.
TEST (OutputPairSplits, AFourOutputPluginOffersOneExtraPair)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown) << KALVO_TEST_MULTIOUT_VST3;

    auto* node = p.project->loadPluginAsNode (multiOutPluginName, "VST3")->asPluginNode();
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->getExtraOutputPairCount(), 1);
    EXPECT_EQ (node->getOutputPortName (0), "Out 1/2 (main)");
    EXPECT_EQ (node->getOutputPortName (1), "Out 3/4");
}

TEST (OutputPairSplits, EachPairReachesItsOwnDestination)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    SplitRig rig (p);

    auto* split = p.project->getOutputPairSplits().findSplitTrack (rig.instrument, 1);
    ASSERT_NE (split, nullptr);
    // The name holds the first eight characters of the node's id and the channels of the pair:
    // pair 1 is 2 * 1 + 1 = 3 and 4.
    EXPECT_EQ (split->getName(), "~Split " + rig.instrument->idString.substring (0, 8) + " 3/4");
    EXPECT_EQ (getSplitTrackPair (split), 1);
    EXPECT_EQ (p.project->getOutputPairSplits().findNodeForSplitTrack (split), rig.instrument);
    // The split feeds the utility's track directly, so the second pair does not pass through the
    // instrument's own track output.
    EXPECT_EQ (split->getOutput().getDestinationTrack(), rig.effect->getTrack());
    EXPECT_EQ (countSplitTracks (*p.project), 1);

    // The plug-in plays in a rack; its own track holds the main instance.
    auto* rack = rig.instrument->getPlugin()->getOwnerRackType();
    ASSERT_NE (rack, nullptr);
    auto* main = rig.instrument->getTrack()->pluginList.findFirstPluginOfType<engine::RackInstance>();
    ASSERT_NE (main, nullptr);
    // Audio pins of a rack count from 1, as pin 0 carries MIDI, so the main instance takes the
    // first channel pair.
    EXPECT_EQ (main->getLeftOutputPin(), 1);
    EXPECT_EQ (main->getLeftInputPin(), 1);

    const auto [mainDb, auxDb] = renderPairLevels (p);
    const auto levelDb = juce::Decibels::gainToDecibels (multiOutLevel);
    EXPECT_NEAR (mainDb, levelDb, 0.5) << "the main pair plays into the Mixer as it is";
    // A drop of the full 12 dB also shows that no direct path runs beside the utility, as that
    // would raise the level.
    EXPECT_NEAR (auxDb, levelDb + pairEffectGainDb, 0.5) << "the second pair plays through the utility only";
}

TEST (OutputPairSplits, ConnectingAPairTwiceReusesItsSplitAndTheLastConnectionRemovesIt)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    SplitRig rig (p);
    auto* first = p.project->getOutputPairSplits().findSplitTrack (rig.instrument, 1);

    // Asking again for a pair that is already split must return the same track, otherwise the pair
    // would be heard twice.
    EXPECT_EQ (p.project->getOutputPairSplits().ensureOutputPairSplit (rig.instrument, 1, true), first);
    // Pairs count from 0, so pair 2 would need channels 5 and 6, which a plug-in with four outputs
    // does not have.
    EXPECT_EQ (p.project->getOutputPairSplits().ensureOutputPairSplit (rig.instrument, 2, true), nullptr)
        << "no pair 2";
    EXPECT_EQ (p.project->getOutputPairSplits().ensureOutputPairSplit (rig.instrument, 2, false), nullptr)
        << "the rack has 4 pins";

    p.project->unwireConnection (rig.instrument, rig.effect, 1, 0);

    EXPECT_EQ (p.project->getOutputPairSplits().findSplitTrack (rig.instrument, 1), nullptr);
    EXPECT_NE (rig.instrument->getPlugin()->getOwnerRackType(), nullptr) << "the rack on the node's track stays";

    const auto [mainDb, auxDb] = renderPairLevels (p);
    EXPECT_NEAR (mainDb, juce::Decibels::gainToDecibels (multiOutLevel), 0.5);
    // With its only cable gone the second tone must vanish, and not fall back into the main
    // output.
    EXPECT_LT (auxDb, -80.0);
}

// Saves the edit and the nodes separately, destroys the first project, and rebuilds a second one
// by hand in the order that loading needs.
TEST (OutputPairSplits, RestoreAfterSaveAndLoadKeepsEveryPairOnItsWay)
{
    juce::ValueTree savedEdit;
    std::vector<juce::ValueTree> savedNodes;

    {
        HostingProject p;
        ASSERT_TRUE (p.multiOutKnown);
        SplitRig rig (p);

        // The plug-in's own settings travel in its saved state.
        auto* external = dynamic_cast<engine::ExternalPlugin*> (rig.instrument->getPlugin());
        external->getAudioPluginInstance()->getParameters()[0]->setValueNotifyingHost (restoredLevel);
        // A deep copy, since the project and its edit are gone when the state is loaded below. It
        // is taken after the parameter change so that it contains the new level.
        savedEdit = p.project->getEdit()->getState().createCopy();

        for (auto& node : p.project->getNodes())
            savedNodes.push_back (node->saveState());
    }

    HostingProject q;
    auto& project = *q.project;
    juce::String error;
    ASSERT_TRUE (project.loadEditFromState (savedEdit, error)) << error;

    for (const auto& tree : savedNodes)
    {
        auto made = NodeFactory::getDefault().create (tree);
        ASSERT_NE (made.node, nullptr) << made.error;

        // A plugin node is tied to the plug-in already present in the loaded edit before the
        // project takes ownership of the node.
        if (auto* plugin = made.node->asPluginNode())
            bindLoadedPluginNode (project, *plugin);

        project.addNode (std::move (made.node));
    }

    // The order matters: the links need all nodes in place, the splits need the links and the
    // bound plug-ins, and the playback graph is rebuilt last so that it includes the restored
    // routing.
    relinkInputConnections (project);
    project.getOutputPairSplits().restoreOutputPairSplits();
    project.syncMixerChannels();
    project.rebuildPlaybackGraph();

    // The nodes were saved and added in their old order, so the instrument that the rig made first
    // is at the front again.
    auto* instrument = project.getNodes().front()->asPluginNode();
    ASSERT_NE (instrument->getPlugin(), nullptr);
    EXPECT_EQ (countSplitTracks (project), 1) << "the saved split is found again, not made twice";
    ASSERT_NE (project.getOutputPairSplits().findSplitTrack (instrument, 1), nullptr);

    const auto [mainDb, auxDb] = renderPairLevels (q);
    const auto levelDb = juce::Decibels::gainToDecibels (restoredLevel);
    EXPECT_NEAR (mainDb, levelDb, 0.5);
    EXPECT_NEAR (auxDb, levelDb + pairEffectGainDb, 0.5);
}

TEST (OutputPairSplits, ANodeThatGoesTakesItsSplitTracksAndItsRackWithIt)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    SplitRig rig (p);
    // Counted with the rig fully wired, so the split track is already included and the removal
    // must take away two.
    const auto tracksBefore = p.project->getEdit()->getNumAudioTracks();

    p.project->removeNode (rig.instrument);

    EXPECT_EQ (countSplitTracks (*p.project), 0);
    EXPECT_TRUE (p.project->getEdit()->getRackTypes().isEmpty());
    EXPECT_EQ (p.project->getEdit()->getNumAudioTracks(), tracksBefore - 2) << "its own track and its split";
}

// The name is the only link between a split track and its node here: nothing is connected, and a
// track renamed by hand is recognised all the same.
TEST (OutputPairSplits, SplitTrackNamesReadBackTheirPair)
{
    HostingProject p;
    auto* node = p.project->addNode (std::make_unique<PluginNode>());
    node->setId (juce::Uuid ("0a1b2c3d4e5f60718293a4b5c6d7e8f9"));

    // Pair 2 starts at channel 2 * 2 + 1 = 5.
    EXPECT_EQ (makeSplitTrackName (*node, 2), "~Split 0a1b2c3d 5/6");
    auto* track = p.project->getEdit()->insertNewAudioTrack();
    track->setName (makeSplitTrackName (*node, 2));
    EXPECT_EQ (getSplitTrackPair (track), 2);
    EXPECT_EQ (p.project->getOutputPairSplits().findNodeForSplitTrack (track), node);

    // Channels 1/2 are the main pair, which never has a split. The result 0 therefore stands both
    // for this name and for a track that is no split at all.
    track->setName ("~Split 0a1b2c3d 1/2");
    EXPECT_EQ (getSplitTrackPair (track), 0);
    track->setName ("Lead");
    EXPECT_FALSE (isSplitTrack (track));
    EXPECT_EQ (getSplitTrackPair (track), 0);
}
