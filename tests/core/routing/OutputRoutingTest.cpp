/*
 * Checks by ear, so to speak, that audio reaches the master only along the cables that exist. Each
 * test wires a steady tone through Mixer channels, buses or a Utility effect, renders one second
 * and compares the tone's level with the gains on its path. It then removes or restores cables and
 * renders again, in two tests also after saving and reopening. A path of 12 dB less, of unchanged
 * level or of silence tells which way the signal went.
 */
#include "HostedTestPlugins.h"
#include "ProjectFixtures.h"

#include "audio/UtilityPlugin.h"
#include "composition/plugins/MixerNode.h"
#include "engine/plugins/AuxSendPlugin.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr float effectGainDb = -12.0f;
// The limit below which a render counts as silent. It lies far under the quietest path wired here,
// so any leftover route would exceed it.
constexpr double silentDb = -120.0;

/** The multi-out instrument's steady tone into Mixer channel 0, and a Utility effect
    that lowers what passes it by 12 dB. */
struct ConnectionRig
{
    // Only creates the nodes and sets the effect's gain. Each test makes its own connections, so
    // nothing is wired at first.
    explicit ConnectionRig (HostingProject& p) : project (*p.project)
    {
        mixer = dynamic_cast<MixerNode*> (project.addNode (std::make_unique<MixerNode>()));
        instrument = project.loadPluginAsNode (multiOutPluginName, "VST3")->asPluginNode();
        effect = project.loadInternalEffectAsNode ("utility")->asPluginNode();
        dynamic_cast<UtilityPlugin*> (effect->getPlugin())
            ->gainParam->setParameter (effectGainDb, juce::sendNotification);
    }

    // Looks the track up through the project, because the node's own getTrack() is null once its
    // last cable is gone, while the sends on that track still have to be counted.
    int sendCount() const
    {
        auto* track = project.findTrackForNode (instrument);
        return track != nullptr ? track->pluginList.getPluginsOfType<engine::AuxSendPlugin>().size() : 0;
    }

    KalvoProject& project;
    MixerNode* mixer = nullptr;
    PluginNode* instrument = nullptr;
    PluginNode* effect = nullptr;
};

// Renders anew on every call, so the result reflects the wiring and mixer settings of that moment.
double mainToneDb (HostingProject& p) { return toneLevelDb (renderProject (p, 1.0), 0, multiOutMainHz); }

// The parameter is the index of the bus, which serves both as the send number and as the Mixer's
// output port.
class BusEffect : public ::testing::TestWithParam<int>
{
};
}

TEST_P (BusEffect, AMixerBusWiredIntoAnEffectIsHeardThroughItUntilTheCableGoes)
{
    const auto bus = GetParam();
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    ConnectionRig rig (p);
    auto& project = rig.project;
    project.connectNodes (rig.instrument, 0, rig.mixer, 0);

    // Only the bus is heard: the channel is muted after its sends.
    rig.mixer->setChannelMuted (0, true);
    rig.mixer->setChannelSendLevel (0, bus, 1.0f);
    const auto dry = mainToneDb (p);
    EXPECT_NEAR (dry, juce::Decibels::gainToDecibels (multiOutLevel), 0.2);

    project.connectNodes (rig.mixer, bus, rig.effect, 0);
    // The Mixer's inputs are its channels followed by one return for each bus, so bus 1 comes back
    // in at channelCount + 1.
    project.connectNodes (rig.effect, 0, rig.mixer, rig.mixer->channelCount + bus);
    EXPECT_NEAR (mainToneDb (p), dry + effectGainDb, 0.2) << "the bus reaches the master through the effect";

    {
        // Opened again, also from a file that an older version saved with the return on the master.
        ScopedSampleStore store;
        const auto file = store.folder.getChildFile ("bus effect.klv");
        auto* returnTrack = project.getBusReturnTrack (bus);
        returnTrack->getOutput().setOutputToTrack (project.getMasterTrack());
        ASSERT_TRUE (project.saveToFile (file));
        // Puts the live project back on its real route after the file was written; the rest of the
        // test goes on with this project.
        returnTrack->getOutput().setOutputToTrack (rig.effect->getTrack());

        HostingProject reopened;
        ASSERT_TRUE (reopened.project->loadFromFile (file));
        // The file has the return on the master, which would bypass the effect. Reconnecting must
        // route it through the effect again, or the tone would be 12 dB too loud.
        reopened.project->reconnectNodesAfterLoad();
        EXPECT_NEAR (mainToneDb (reopened), dry + effectGainDb, 0.2) << "reopened";
    }

    project.unwireConnection (rig.mixer, rig.effect, bus, 0);
    EXPECT_NEAR (mainToneDb (p), dry, 0.2) << "the return plays on its own again";
    // The effect is still wired to the Mixer but nothing feeds it any more, so its track is muted.
    EXPECT_TRUE (rig.effect->getTrack()->isMuted());
}

INSTANTIATE_TEST_SUITE_P (BothBuses, BusEffect, ::testing::Values (0, 1));

// Losing the last cable must silence the channel path and the sends alike. The project is saved in
// that state, to show that reopening does not bring the sound back.
TEST (OutputRouting, AnInstrumentWhoseLastMixerCableGoesFallsSilentAlsoAfterReopening)
{
    ScopedSampleStore store;
    const auto file = store.folder.getChildFile ("unmixed.klv");

    {
        HostingProject p;
        ASSERT_TRUE (p.multiOutKnown);
        ConnectionRig rig (p);
        auto& project = rig.project;
        project.connectNodes (rig.instrument, 0, rig.mixer, 0);
        rig.mixer->setChannelVolumeDb (0, -15.0f);
        rig.mixer->setChannelSendLevel (0, 0, 0.5f);
        const auto mixed = mainToneDb (p);
        // The channel alone would give 15 dB less than the plug-in's level. The send at 0.5 adds
        // to it, so the sum has to be higher.
        EXPECT_GT (mixed, juce::Decibels::gainToDecibels (multiOutLevel) - 15.0);
        // There are two sends although only bus 0 was given a level, and both must be gone after
        // the cut.
        ASSERT_EQ (rig.sendCount(), 2);

        project.unwireConnection (rig.instrument, rig.mixer, 0, 0);
        EXPECT_LT (mainToneDb (p), silentDb) << "neither at 0 dB to the master nor through its sends";
        EXPECT_EQ (rig.instrument->getTrack(), nullptr);
        EXPECT_EQ (rig.sendCount(), 0);
        ASSERT_TRUE (project.saveToFile (file));

        // Wired again, it is bound to its track and heard as before.
        project.connectNodes (rig.instrument, 0, rig.mixer, 0);
        // Volume and send are set again after rewiring, so the comparison with the first level
        // does not depend on whether the channel kept them.
        rig.mixer->setChannelVolumeDb (0, -15.0f);
        rig.mixer->setChannelSendLevel (0, 0, 0.5f);
        EXPECT_NE (rig.instrument->getTrack(), nullptr);
        EXPECT_NEAR (mainToneDb (p), mixed, 0.2);
    }

    HostingProject reopened;
    ASSERT_TRUE (reopened.project->loadFromFile (file));
    reopened.project->reconnectNodesAfterLoad();
    EXPECT_LT (mainToneDb (reopened), silentDb);
}

// Takes an instrument through a chain, a cut, a parallel path and a rebuilt chain. The expected
// levels differ by path: 12 dB less through the effect, 6 dB less through channel 1.
TEST (OutputRouting, AnInstrumentCutFromItsEffectReachesOnlyWhatIsStillWired)
{
    HostingProject p;
    ASSERT_TRUE (p.multiOutKnown);
    ConnectionRig rig (p);
    auto& project = rig.project;
    project.connectNodes (rig.instrument, 0, rig.effect, 0);
    project.connectNodes (rig.effect, 0, rig.mixer, 0);
    const auto direct = juce::Decibels::gainToDecibels (multiOutLevel);
    EXPECT_NEAR (mainToneDb (p), direct + effectGainDb, 0.2);

    project.unwireConnection (rig.instrument, rig.effect, 0, 0);
    EXPECT_LT (mainToneDb (p), silentDb);
    EXPECT_TRUE (rig.effect->getTrack()->isMuted());

    // With a Mixer channel of its own as well, that is what stays.
    project.connectNodes (rig.instrument, 0, rig.effect, 0);
    project.connectNodes (rig.instrument, 0, rig.mixer, 1);
    rig.mixer->setChannelVolumeDb (1, -6.0f);
    project.unwireConnection (rig.instrument, rig.effect, 0, 0);
    // A drop of 6 dB and not 12 shows that the tone now comes from channel 1 alone.
    EXPECT_NEAR (mainToneDb (p), direct - 6.0, 0.2);

    // Wired again from the other end, the chain is heard once the effect reaches the Mixer.
    project.unwireConnection (rig.instrument, rig.mixer, 0, 1);
    // With this second cable gone too, neither the instrument nor the effect reaches the Mixer, so
    // the chain is rebuilt from nothing.
    project.unwireConnection (rig.effect, rig.mixer, 0, 0);
    EXPECT_LT (mainToneDb (p), silentDb);
    project.connectNodes (rig.instrument, 0, rig.effect, 0);
    project.connectNodes (rig.effect, 0, rig.mixer, 0);
    EXPECT_NEAR (mainToneDb (p), direct + effectGainDb, 0.2);
}
