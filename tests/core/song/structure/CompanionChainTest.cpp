/*
 * Checks where the effects of generated companion instruments end up, in a real project with a
 * real edit. One test runs the full song generation, inspects the plug-in order inside each
 * instrument's track and the Mixer connection, then saves, reopens and inspects again. The other
 * builds a single chain directly and reads the Mixer's channel state. Both start from the same
 * small project, whose melody occupies channel 0 and whose channel 1 is given settings before
 * anything joins it.
 */
#include "support/ProjectTestHelpers.h"

#include "audio/MixerChannelPlugin.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/theory/MusicTheory.h"
#include "core/host/KalvoEngine.h"
#include "core/song/structure/CompanionParts.h"
#include "core/song/structure/SongStructureGenerator.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"
#include "song/document/SongArrangement.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

// Takes the first node with exactly this name and looks no further, so a null result means either
// that the name is absent or that its node gives no PluginNode.
PluginNode* findPluginNode (KalvoProject& project, const juce::String& name)
{
    for (const auto& node : project.getNodes())
        if (node->name == name)
            return node->asPluginNode();

    return nullptr;
}

/** A melody into a Lirune on the Mixer's channel 0; channel 1 holds settings of its own. */
struct ChainProject
{
    ChainProject()
    {
        // The built-in types must be known to the engine before the constructor loads a plug-in by
        // its type name further down.
        KalvoEngine::registerBuiltInPluginTypes (*p.engine);
        mixer = dynamic_cast<MixerNode*> (project.addNode (std::make_unique<MixerNode>()));

        const auto& scale = MusicTheory::findScale ("Major");
        auto melody = std::make_unique<Pattern>();
        melody->clearNotes();
        melody->setLength (16.0);

        // 32 notes of half a beat fill the 16 beats without a gap, the last one running from 15.5
        // to 16. The degrees cycle through 0, 3 and 6.
        for (int i = 0; i < 32; ++i)
        {
            Note n;
            n.start = i * 0.5;
            n.duration = 0.5;
            n.pitch = scale.degreeToPitch ((i * 3) % 9, 60, 0);
            n.velocity = 0.7f;
            melody->addNote (n);
        }

        pattern = dynamic_cast<Pattern*> (project.addNode (std::move (melody)));
        project.wireUpPattern (pattern);
        auto* lead = project.loadInternalPluginAsNode ("lirune");
        project.connectNodes (pattern, 0, lead, 0);
        project.connectNodes (lead, 0, mixer, 0);
        // These settings are made while nothing is connected to channel 1. They are values a newly
        // joined chain would hardly arrive at by itself, so the second test can tell whether
        // joining overwrote them.
        mixer->setChannelVolumeDb (1, -6.0f);
        mixer->setChannelPan (1, 0.25f);
        mixer->setChannelMuted (1, true);
    }

    // Must stay above the reference below, which is bound to the project this member owns.
    test::ManualClockProject p;
    KalvoProject& project = *p.project;
    MixerNode* mixer = nullptr;
    Pattern* pattern = nullptr;
};

// Each companion's effect plays inside its instrument's own track, after the
// instrument and ahead of the track's volume and meter; the chain ends in the
// effect, on the Mixer's next free channel.
TEST (CompanionChain, EffectsSitInTheInstrumentsTrack)
{
    ChainProject c;
    auto& project = c.project;
    // Counted after the melody's instrument has its place, so the difference later on is due to
    // the generation alone.
    const auto tracksBefore = project.getEdit()->getNumAudioTracks();

    StructureOptions options;
    options.seed = 9;
    options.autoCreateMissing = true;
    const auto outcome = generateSongStructure (
        { project, project, project, project, project.getSceneManager(), project.getArrangement() }, options);
    ASSERT_TRUE (outcome.generated) << outcome.text;

    struct Chain
    {
        const char* instrument;
        const char* effect;
        int mixerPort;
    };

    // Channel 0 belongs to the melody's instrument, so the two chains are expected on channels 1
    // and 2.
    for (const auto& chain : { Chain { "Quadrel 2", "Compressor 1", 1 }, Chain { "Tabora 2", "Reverb 1", 2 } })
    {
        SCOPED_TRACE (chain.instrument);
        auto* instrument = findPluginNode (project, chain.instrument);
        auto* effect = findPluginNode (project, chain.effect);
        ASSERT_NE (instrument, nullptr);
        ASSERT_NE (effect, nullptr);
        ASSERT_NE (instrument->getTrack(), nullptr);
        EXPECT_TRUE (effect->effect);
        EXPECT_EQ (effect->getTrack(), instrument->getTrack());

        const auto& list = instrument->getTrack()->pluginList;
        // The comparisons fix a relative order, instrument then effect then volume and meter, so
        // other plug-ins may sit between them without failing the test.
        const auto effectIndex = list.indexOf (effect->getPlugin());
        EXPECT_GT (effectIndex, list.indexOf (instrument->getPlugin()));
        EXPECT_LT (effectIndex, list.indexOf (list.findFirstPluginOfType<engine::VolumeAndPanPlugin>()));
        EXPECT_LT (effectIndex, list.indexOf (list.findFirstPluginOfType<engine::LevelMeterPlugin>()));

        // Node and port must match on the same connection: reaching the Mixer on another channel
        // does not count.
        const bool joined =
            std::any_of (effect->outputConnections.begin(), effect->outputConnections.end(),
                         [&] (const Connection& out)
                         { return out.targetId == c.mixer->getId() && out.targetPort == chain.mixerPort; });
        EXPECT_TRUE (joined);
    }

    // Two companions, one track each: the effects made none of their own.
    EXPECT_EQ (project.getEdit()->getNumAudioTracks(), tracksBefore + 2);

    // Saved and opened again, each effect is back in its instrument's track, once.
    ChainProject reopened;
    // The reopened project begins with a melody chain of its own. The equal track counts at the
    // end of the test therefore also show that the restore left no track of that chain behind.
    ASSERT_TRUE (reopened.project.restoreFromState (project.saveToStateWithEdit()));
    // Connections are joined up again as a second step, once the nodes have been restored.
    reopened.project.reconnectNodesAfterLoad();

    for (const auto& chain : { Chain { "Quadrel 2", "Compressor 1", 1 }, Chain { "Tabora 2", "Reverb 1", 2 } })
    {
        SCOPED_TRACE (juce::String ("reopened ") + chain.instrument);
        auto* instrument = findPluginNode (reopened.project, chain.instrument);
        auto* effect = findPluginNode (reopened.project, chain.effect);
        ASSERT_NE (instrument, nullptr);
        ASSERT_NE (effect, nullptr);
        ASSERT_NE (effect->getPlugin(), nullptr);
        // Asks the plug-in itself which track owns it, so the check rests on its place in the edit
        // and not on what the node reports.
        EXPECT_EQ (effect->getPlugin()->getOwnerTrack(), instrument->getTrack());
        // Counts plug-ins of the effect's type over all audio tracks. The two chains use different
        // effect types, so 1 is right for each; 2 would mean that loading made a new plug-in
        // beside the saved one.
        int copies = 0;

        for (auto* track : reopened.project.getEdit()->getAudioTracks())
            for (auto* plugin : track->pluginList)
                copies += plugin->getPluginType() == effect->getPlugin()->getPluginType() ? 1 : 0;

        EXPECT_EQ (copies, 1);
    }

    EXPECT_EQ (reopened.project.getEdit()->getNumAudioTracks(), project.getEdit()->getNumAudioTracks());
}

// A chain joining the Mixer takes the settings its channel already holds.
TEST (CompanionChain, TheMixerChannelKeepsItsSettings)
{
    // Calls the chain builder directly, without a song generation, so that the Mixer's state after
    // the call comes from this one chain.
    ChainProject c;
    StructureElement element;
    auto* instrument =
        createInstrumentChain (c.project, c.project, *c.pattern, "quadrel", { "compressor" }, 750.0f, element);
    ASSERT_NE (instrument, nullptr);
    ASSERT_EQ (element.effects.size(), 1u);

    // The channel plug-in is looked up through the chain's last node, the one that is joined to
    // the Mixer.
    auto* channel = c.project.getMixerChannelPluginForNode (element.finalNode);
    ASSERT_NE (channel, nullptr);
    // Index 1 is the channel prepared by the fixture and the first one free after the melody's.
    EXPECT_TRUE (channel->connected[1].load());
    // The channel keeps a gain factor and not decibels, so the expected value goes through the
    // plug-in's own conversion and is compared with a small tolerance.
    EXPECT_NEAR (channel->inputs[1].gain.load(), MixerChannelPlugin::gainForDecibels (-6.0f), 1.0e-5f);
    EXPECT_FLOAT_EQ (channel->inputs[1].pan.load(), 0.25f);
    // The mute holds as well: a chain that joins a muted channel does not switch it on.
    EXPECT_TRUE (channel->inputs[1].muted.load());
}

} // namespace
} // namespace kalvo
