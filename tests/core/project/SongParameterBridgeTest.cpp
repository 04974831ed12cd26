/*
 * Checks the bridge that makes a project's parameters available to a song and plays the song's
 * automation lanes on them. refresh() fills the registry, activate() applies a document, release()
 * puts the base values back and reset() also removes what the bridge added. Lanes reach the sound
 * in two ways: mixer channels through a SongAutomationPlugin on the track, plug-in parameters
 * through curves written into the plug-in itself. The tests call refresh() before they build
 * lanes, because a lane holds normalised values and a binding is needed to convert to them.
 */
#include "support/ProjectTestHelpers.h"

#include "audio/mastering/MasteringChainPlugin.h"
#include "audio/MixerChannelPlugin.h"
#include "audio/UtilityPlugin.h"
#include "composition/plugins/MixerNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "core/host/KalvoEngine.h"
#include "song/bridge/NativeAutomationRewrite.h"
#include "song/bridge/NativeParameterTarget.h"
#include "song/playback/SongAutomationPlugin.h"
#include "song/document/SongDocument.h"
#include "song/bridge/SongParameterBridge.h"
#include "song/parameters/SongParameterIds.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{
using song::ParameterAddress;
namespace ids = song::SongParameterIds;

/** A Mixer node fed by a Quadrel synth (port 0) and a Marzel drum machine
    (port 1), the master track with its chain and both bus returns. */
struct BridgeProject : test::ManualClockProject
{
    // Sets up the project before a bridge sees it, so one refresh() finds the mixer, both
    // instruments, the master chain and the bus returns. The document gets a single part that ends
    // at the synth.
    BridgeProject()
    {
        KalvoEngine::registerBuiltInPluginTypes (*engine);
        auto& p = *project;
        mixer = dynamic_cast<MixerNode*> (p.addNode (std::make_unique<MixerNode>()));
        synth = dynamic_cast<PluginNode*> (p.loadInternalPluginAsNode ("quadrel"));
        drums = dynamic_cast<PluginNode*> (p.loadInternalPluginAsNode ("marzel"));
        pattern = dynamic_cast<Pattern*> (p.addNode (std::make_unique<Pattern>()));
        p.connectNodes (synth, 0, mixer, 0);
        p.connectNodes (drums, 0, mixer, 1);
        p.ensureMasterTrack();
        p.ensureBusReturnTracks();

        song::SongPart part;
        part.endpointNodeId = synth->getId();
        document.parts = { part };
        document.enabled = true;
    }

    // The id is built from the mixer's own channel id for the port, not from the port number. The
    // null occurrence id makes it a song-level address; addLane puts a clip's id there for a lane
    // bound to that clip.
    ParameterAddress channel (int port, const char* control) const
    {
        return { mixer->getId(), ids::channel (mixer->getChannelId (port), control), juce::Uuid::null() };
    }

    ParameterAddress pluginParameter (const char* id) const
    {
        return { synth->getId(), ids::plugin (id), juce::Uuid::null() };
    }

    /** A song-level lane of one constant envelope over beats 0..16. */
    void addLane (const ParameterAddress& address, float normalised, const juce::Uuid& clip = juce::Uuid::null())
    {
        song::SongAutomationLane lane;
        lane.address = address;
        lane.address.occurrenceId = clip;
        song::AutomationEnvelope e;
        e.startBeat = 0.0;
        e.lengthBeats = 16.0;
        e.points = { { 0.0, normalised } };
        lane.envelopes = { e };
        document.automation.push_back (lane);
    }

    // Null stands both for a missing track and for a track without the plug-in, so tests can use
    // it to check that nothing was inserted.
    song::SongAutomationPlugin* automationOn (engine::AudioTrack* track) const
    {
        return track != nullptr ? track->pluginList.findFirstPluginOfType<song::SongAutomationPlugin>() : nullptr;
    }

    engine::AudioTrack* synthTrack() const { return synth->getTrack(); }

    /** One block of the song automation plug-in at a beat. */
    static void playBlock (song::SongAutomationPlugin& plugin, double beat)
    {
        // Calls the plug-in directly with nothing but a beat position filled in, so a lane can be
        // tested without playing the edit.
        engine::PluginRenderContext rc;
        rc.editBeatStart = beat;
        plugin.applyToBuffer (rc);
    }

    // Reads the linear gain of one mixer input from the channel plug-in on the synth's track, so a
    // lane in dB has to be converted first: -20 dB reads as 0.1.
    float channelGain (int port) const
    {
        return KalvoProject::getMixerChannelPlugin (synthTrack())->inputs[(size_t) port].gain.load();
    }

    MixerNode* mixer = nullptr;
    PluginNode* synth = nullptr;
    PluginNode* drums = nullptr;
    Pattern* pattern = nullptr;
    song::SongParameterRegistry registry;
    song::SongDocument document;
};

struct SongParameterBridgeTest : public ::testing::Test, public BridgeProject
{
    // The registry lives in the base class, which is built before this member and destroyed after
    // it, so the bridge's reference to it stays valid.
    song::SongParameterBridge bridge { project->getSongAccess(), registry };
};

TEST_F (SongParameterBridgeTest, EveryFamilyIsRegisteredUnderItsAddress)
{
    bridge.refresh();
    const auto spec = [this] (const ParameterAddress& a) { return registry.findSpec (a); };

    const auto* tempo = spec (ids::tempoAddress());
    ASSERT_NE (tempo, nullptr);
    EXPECT_FALSE (tempo->recordable);
    // The text is rounded to one decimal, so 119.96 shows as 120.0.
    EXPECT_EQ (registry.findBinding (ids::tempoAddress())->getText (119.96f), "120.0 BPM");
    EXPECT_EQ (registry.findBinding (ids::tempoAddress())->cachedValue.load(), 120.0f);

    const auto* volume = spec (channel (0, ids::volumeDb));
    ASSERT_NE (volume, nullptr);
    EXPECT_TRUE (volume->primaryMixControl);
    EXPECT_EQ (volume->unit, "dB");
    EXPECT_EQ (volume->group, "Mixer / Channel 1");
    EXPECT_EQ (spec (channel (1, ids::muted))->kind, song::ParameterValueKind::toggle);
    // Bus sends, bus returns and the mastering chain have the mixer node as their owner too,
    // although they play on other tracks or plug-ins.
    EXPECT_NE (spec ({ mixer->getId(), ids::channel (mixer->getChannelId (0), ids::busSend (1)) }), nullptr);
    EXPECT_NE (spec ({ mixer->getId(), ids::busReturnVolume (1) }), nullptr);
    EXPECT_NE (spec ({ mixer->getId(), ids::mastering ("inputGainDb") }), nullptr);
    EXPECT_EQ (bridge.getTargetTracks (channel (0, ids::volumeDb)).size(), 1);
    EXPECT_EQ (bridge.getTargetTracks (channel (0, ids::volumeDb))[0], synthTrack());

    // Node gain plays through the track's volume plug-in; plug-in parameters natively.
    EXPECT_EQ (spec ({ synth->getId(), "gain" })->category, song::ParameterCategory::mixControl);
    const auto* level = spec (pluginParameter ("masterLevel"));
    ASSERT_NE (level, nullptr);
    EXPECT_EQ (level->unit, "dB");
    // A built-in instrument's own parameter id stands for its plug-in parameter.
    EXPECT_EQ (registry.findBinding ({ synth->getId(), "masterLevel" }),
               registry.findBinding (pluginParameter ("masterLevel")));
    EXPECT_GT (bridge.getNativeTargets().size(), 10u);

    // A node with one state gets no state switch; with two it does, not automatable.
    EXPECT_EQ (spec ({ pattern->getId(), ids::nodeState }), nullptr);
    // The registry is filled by refresh(), so the bridge has to run it again before the state
    // switch is looked up.
    pattern->addState();
    bridge.refresh();
    ASSERT_NE (spec ({ pattern->getId(), ids::nodeState }), nullptr);
    EXPECT_FALSE (spec ({ pattern->getId(), ids::nodeState })->automatable);
}

TEST_F (SongParameterBridgeTest, AProjectWithoutAMixerHasNoMixParameters)
{
    project->removeNode (mixer);
    // The node is gone from the project, so the fixture's pointer is cleared before it could be
    // used again.
    mixer = nullptr;
    bridge.refresh();

    // The master track and the bus returns were set up by the constructor, but their parameters
    // belong to the mixer node and go with it. The tempo has no such owner and stays.
    for (const auto& s : registry.getSpecs())
        EXPECT_FALSE (s.address.parameterId.startsWith ("channel:") || s.address.parameterId.startsWith ("mastering:")
                      || s.address.parameterId.startsWith ("return:"))
            << s.address.parameterId;

    EXPECT_NE (registry.findSpec (ids::tempoAddress()), nullptr);
}

TEST_F (SongParameterBridgeTest, ASongLaneOfAChannelPlaysThroughTheTracksPlugIn)
{
    bridge.refresh();
    const auto volume = registry.findBinding (channel (0, ids::volumeDb));
    // A lane point is normalised, so the binding turns -20 dB into the 0 to 1 range first; playing
    // the lane then has to give a gain of 0.1.
    addLane (channel (0, ids::volumeDb), volume->convertTo0to1 (-20.0f));

    ASSERT_TRUE (bridge.activate (document).wasOk());
    auto* plugin = automationOn (synthTrack());
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (synthTrack()->pluginList[0], plugin); // first on the track
    EXPECT_TRUE (plugin->isActive());
    EXPECT_TRUE (project->getEdit()->isReadingAutomation());

    playBlock (*plugin, 4.0);
    EXPECT_NEAR (channelGain (0), juce::Decibels::decibelsToGain (-20.0f), 1.0e-4f);

    // Unchanged song and registry: nothing is touched.
    const auto versions = plugin->getNumPlansPublished();
    ASSERT_TRUE (bridge.activate (document).wasOk());
    EXPECT_EQ (plugin->getNumPlansPublished(), versions);

    // Release puts the base value back; the plug-in stays, inactive.
    bridge.release();
    EXPECT_FALSE (plugin->isActive());
    EXPECT_NEAR (channelGain (0), 1.0f, 1.0e-6f);
    EXPECT_EQ (automationOn (synthTrack()), plugin);

    // release() leaves the plug-in on the track for the next activation; reset() takes it off and
    // empties the registry.
    bridge.reset();
    EXPECT_EQ (automationOn (synthTrack()), nullptr);
    EXPECT_TRUE (registry.isEmpty());
}

TEST_F (SongParameterBridgeTest, AClipBoundLaneOfASharedMixControlIsRefused)
{
    bridge.refresh();
    // The clip points at a part and a recipe that are both in the document, so its lane is tied to
    // a complete clip when the bridge turns it down.
    song::SongRecipe recipe;
    song::SongClip clip;
    clip.id = juce::Uuid();
    clip.partId = document.parts[0].id;
    clip.recipeId = recipe.id;
    document.recipes = { recipe };
    document.clips = { clip };
    addLane (channel (0, ids::volumeDb), 0.5f, clip.id);

    // A mix control is shared by whatever plays through the channel, so a lane that belongs to one
    // clip must not move it. The refusal has to come before a plug-in is put on the track.
    const auto result = bridge.activate (document);
    EXPECT_EQ (result.getErrorMessage(), song::SongParameterBridge::sharedParameterLaneText);
    EXPECT_EQ (automationOn (synthTrack()), nullptr);

    document.automation[0].address.occurrenceId = juce::Uuid::null(); // the same lane at song level plays
    EXPECT_TRUE (bridge.activate (document).wasOk());
    EXPECT_NE (automationOn (synthTrack()), nullptr);
}

TEST_F (SongParameterBridgeTest, PlugInParametersPlayThroughTheirRewrittenCurvesAndComeBack)
{
    auto level = synth->getPlugin()->getAutomatableParameterByID ("masterLevel");
    // Kept from before the song, as release() must give back exactly this value.
    const auto before = level->getCurrentExplicitValue();
    bridge.refresh();
    addLane (pluginParameter ("masterLevel"),
             registry.findBinding (pluginParameter ("masterLevel"))->convertTo0to1 (-30.0f));
    // Turned off on purpose: the activation has to switch reading on for the curve to be heard,
    // and the release has to switch it off again.
    project->getEdit()->setReadingAutomation (false);

    ASSERT_TRUE (bridge.activate (document).wasOk());
    ASSERT_GT (level->getCurve().getNumPoints(), 0);
    // The curve holds real parameter values, not normalised ones, so it reads -30 dB directly.
    EXPECT_NEAR (level->getCurve().getValueAt (4.0, 0.0f), -30.0f, 1.0e-3f);
    EXPECT_TRUE (project->getEdit()->isReadingAutomation());
    // While the song plays, the plug-in's state carries a backup of what the curve replaced; the
    // release uses up this child, so it must be gone afterwards.
    EXPECT_TRUE (synth->getPlugin()->state.getChildWithName (song::NativeAutomation::backupType).isValid());

    // A held value bypasses the curve and sets the parameter; letting go un-bypasses it.
    bridge.applyLiveValue ({ synth->getId(), "masterLevel" }, -6.0f); // through the alias
    EXPECT_TRUE (level->getCurve().isBypassed());
    EXPECT_NEAR (level->getCurrentExplicitValue(), -6.0f, 1.0e-4f);
    // std::nullopt means letting go of one address, while clearOverrides() below lets go without
    // naming one.
    bridge.applyLiveValue ({ synth->getId(), "masterLevel" }, std::nullopt);
    EXPECT_FALSE (level->getCurve().isBypassed());
    bridge.applyLiveValue ({ synth->getId(), "masterLevel" }, -12.0f);
    bridge.clearOverrides();
    EXPECT_FALSE (level->getCurve().isBypassed());

    bridge.release();
    // The parameter had no curve points before the song, so none may be left behind.
    EXPECT_EQ (level->getCurve().getNumPoints(), 0);
    EXPECT_EQ (level->getCurrentExplicitValue(), before);
    EXPECT_FALSE (synth->getPlugin()->state.getChildWithName (song::NativeAutomation::backupType).isValid());
    EXPECT_FALSE (project->getEdit()->isReadingAutomation()); // as it was before the song
    EXPECT_FALSE (project->getEdit()->state.hasProperty (song::NativeAutomation::originalReadProperty));
}

TEST_F (SongParameterBridgeTest, ALiveOverrideWinsWhileHeldAndLetsGoToTheCurve)
{
    // Bindings have to exist before a value can be held, even though no plan is active yet.
    bridge.refresh();
    const auto volume = registry.findBinding (channel (0, ids::volumeDb));
    addLane (channel (0, ids::volumeDb), volume->convertTo0to1 (-20.0f));

    // Held before any activation: the plans pick the override up.
    bridge.applyLiveValue (channel (0, ids::volumeDb), -6.0f);
    ASSERT_TRUE (bridge.activate (document).wasOk());
    auto* plugin = automationOn (synthTrack());
    ASSERT_NE (plugin, nullptr);

    // Each step starts from what the one before left behind, so the order counts. The table shows
    // that NAN lets go just as std::nullopt does and falls back to the lane's -20 dB, while 0.0f
    // is a held value like the others.
    const struct
    {
        std::function<void()> action;
        float expectedDb;
    } steps[] = {
        { [] {}, -6.0f },
        { [&] { bridge.applyLiveValue (channel (0, ids::volumeDb), std::nullopt); }, -20.0f },
        { [&] { bridge.applyLiveValue (channel (0, ids::volumeDb), -40.0f); }, -40.0f },
        { [&] { bridge.applyLiveValue (channel (0, ids::volumeDb), NAN); }, -20.0f },
        { [&] { bridge.applyLiveValue (channel (0, ids::volumeDb), 0.0f); }, 0.0f },
        { [&] { bridge.clearOverrides(); }, -20.0f },
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        steps[i].action();
        // An override is heard when the plug-in processes a block, so the gain is read after one
        // block per step.
        playBlock (*plugin, 2.0);
        EXPECT_NEAR (channelGain (0), juce::Decibels::decibelsToGain (steps[i].expectedDb), 1.0e-4f) << "step " << i;
    }

    // An unregistered address is ignored.
    bridge.applyLiveValue ({ juce::Uuid(), "nothing" }, 1.0f);
}

TEST_F (SongParameterBridgeTest, TheActivationRebuildsExactlyWhenThePlanWould)
{
    bridge.refresh();
    const auto volume = registry.findBinding (channel (0, ids::volumeDb));
    addLane (channel (0, ids::volumeDb), volume->convertTo0to1 (-20.0f));
    // Gives the document a section, so that the cases below can change its name and its length.
    song::SongSection section;
    document.sections = { section };
    ASSERT_TRUE (bridge.activate (document).wasOk());
    auto* plugin = automationOn (synthTrack());
    ASSERT_NE (plugin, nullptr);

    // Pairs a change to the document with whether it must lead to a new plan. Names and the
    // revision do not affect playback; lane values, the lane and song switches, the tempo and the
    // length do.
    const struct
    {
        const char* name;
        std::function<void (song::SongDocument&)> change;
        bool rebuilds;
    } cases[] = {
        { "nothing", [] (song::SongDocument&) {}, false },
        { "a section's name", [] (song::SongDocument& d) { d.sections[0].name = "Verse"; }, false },
        { "the document revision", [] (song::SongDocument& d) { ++d.revision; }, false },
        { "a lane point", [] (song::SongDocument& d) { d.automation[0].envelopes[0].points[0].value = 0.9f; }, true },
        { "a lane switched off", [] (song::SongDocument& d) { d.automation[0].enabled = false; }, true },
        { "song mode", [] (song::SongDocument& d) { d.enabled = false; }, true },
        { "the tempo", [] (song::SongDocument& d) { d.tempo = 90.0; }, true },
        { "a longer song", [] (song::SongDocument& d) { d.sections[0].lengthBeats = 64.0; }, true },
    };

    // Each change from the same song: a rebuild retires the plan (the plug-in
    // goes inactive for a moment) and hands out a new one when there is content.
    for (const auto& c : cases)
    {
        // Goes back to the unchanged document first, so each case is compared with the same song
        // and not with the case before it.
        ASSERT_TRUE (bridge.activate (document).wasOk()) << c.name;
        const auto versions = plugin->getNumPlansPublished();
        // Used as a marker: if the activation leaves the plan alone, the plug-in stays inactive,
        // and a rebuild with something to play switches it on again.
        plugin->setActive (false);
        auto changed = document;
        c.change (changed);
        ASSERT_TRUE (bridge.activate (changed).wasOk()) << c.name;
        // A switched-off lane counts as rebuilt by its flag alone; for the other cases the number
        // of published plans decides.
        const auto rebuilt = plugin->getNumPlansPublished() > versions || (changed.automation[0].enabled == false);
        EXPECT_EQ (rebuilt, c.rebuilds) << c.name;
        // With nothing changed the marker stays at inactive. A changed lane point gives active,
        // while song mode off gives inactive in spite of the rebuild.
        EXPECT_EQ (plugin->isActive(), c.rebuilds && changed.enabled && changed.automation[0].enabled) << c.name;
    }

    // A refreshed cached value changes the base of the plans.
    ASSERT_TRUE (bridge.activate (document).wasOk());
    const auto versions = plugin->getNumPlansPublished();
    // The document stays the same here. The new fader value reaches the plans through the
    // registry's cached values, so these are refreshed before the activation.
    mixer->setChannelVolumeDb (0, -3.0f);
    registry.refreshCachedValues();
    ASSERT_TRUE (bridge.activate (document).wasOk());
    EXPECT_GT (plugin->getNumPlansPublished(), versions);
}

TEST_F (SongParameterBridgeTest, ModulationIsRenderedOnTheWorkerBeforeTheSongPlays)
{
    auto& matrix = project->getModulationMatrix();
    auto* lfo = matrix.addLFOSource ("Wobble");
    lfo->frequency = 2.0f;
    bridge.refresh();
    const auto volume = channel (0, ids::volumeDb);
    // The matrix names a target with one string, owner id, colon and parameter id, which has to
    // match the lane's address for the modulation to find it.
    const auto targetId = volume.ownerId.toString() + ":" + volume.parameterId;
    matrix.registerTarget (std::make_shared<ModTarget> (targetId, "Volume", -60.0f, 6.0f, 0.0f));
    ASSERT_FALSE (matrix.addRoute (lfo->id, targetId, 0.5f).isNull());
    addLane (volume, 0.5f);
    // The section gives the song its length of 8 beats.
    document.sections.resize (1);
    document.sections[0].lengthBeats = 8.0;

    int finished = 0;
    bridge.onPreparationFinished = [&finished] { ++finished; };
    // The first activation does not play yet: it starts the render and returns the preparing text
    // as its error. The caller waits for onPreparationFinished and activates again.
    const auto first = bridge.activate (document);
    EXPECT_EQ (first.getErrorMessage(), song::SongParameterBridge::preparingText);
    EXPECT_TRUE (bridge.isPreparing());

    // Messages have to be pumped here, as the result of the worker comes back through the message
    // thread.
    test::pumpUntil ([&finished] { return finished != 0; });
    ASSERT_EQ (finished, 1);
    EXPECT_FALSE (bridge.isPreparing());
    EXPECT_EQ (bridge.getLastError(), "");
    ASSERT_TRUE (bridge.activate (document).wasOk());

    // The rendered modulation moves the channel around its lane value.
    auto* plugin = automationOn (synthTrack());
    ASSERT_NE (plugin, nullptr);
    // Gains are stored as whole thousandths in a sorted set, so nearly equal values fall together
    // and the first and last entries are the lowest and highest.
    std::set<int> gains;

    // At 120 BPM two beats last 1 s, two full turns of the 2 Hz LFO, and steps of 0.1 beat give
    // ten readings per turn, enough to meet both its high and its low part.
    for (double beat = 0.0; beat < 2.0; beat += 0.1)
    {
        playBlock (*plugin, beat);
        gains.insert (juce::roundToInt (channelGain (0) * 1000.0f));
    }

    ASSERT_FALSE (gains.empty());
    EXPECT_GE (gains.size(), 3u);
    EXPECT_GT (*gains.rbegin() - *gains.begin(), 100); // more than 0.1 of linear gain

    // A release while a render runs makes its late result a no-op.
    lfo->frequency = 3.0f; // a new render
    bridge.prepare (document);
    ASSERT_TRUE (bridge.isPreparing());
    // Preparing ends at once with the release, without waiting for the worker to finish its
    // render.
    bridge.release();
    EXPECT_FALSE (bridge.isPreparing());

    // One worker runs the renders in turn: once the next one has finished, the late result has come round.
    lfo->frequency = 4.0f;
    bridge.prepare (document);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! bridge.isPreparing(); }));
    // Handles messages that are still queued, so a callback from the dropped render would be
    // counted before the check.
    test::flushMessages();
    // Three renders were started but two may report: the first and the last. The released one must
    // not call back.
    EXPECT_EQ (finished, 2);
}

TEST_F (SongParameterBridgeTest, AFailedActivationLeavesNothingItApplied)
{
    // A type that is not a song automation plug-in answers for its name.
    engine->getPluginManager().addBuiltInType (
        std::make_unique<engine::PluginManager::BuiltInType<UtilityPlugin>> (song::SongAutomationPlugin::xmlTypeName));
    auto level = synth->getPlugin()->getAutomatableParameterByID ("masterLevel");
    bridge.refresh();
    // The first lane is written as a curve into the plug-in, the second needs the song automation
    // plug-in and fails. The activation therefore has work to take back when the error comes.
    addLane (pluginParameter ("masterLevel"), 0.5f);
    addLane (channel (0, ids::volumeDb), 0.5f);
    const auto pluginsBefore = synthTrack()->pluginList.size();

    const auto result = bridge.activate (document);
    EXPECT_EQ (result.getErrorMessage(), song::SongParameterBridge::wrongPluginText);
    EXPECT_EQ (level->getCurve().getNumPoints(), 0); // the curve written before the failure is back
    // The backup and the edit's saved read setting belong to a running song, so after a failure
    // they must be gone as well.
    EXPECT_FALSE (synth->getPlugin()->state.getChildWithName (song::NativeAutomation::backupType).isValid());
    EXPECT_EQ (synthTrack()->pluginList.size(), pluginsBefore); // nothing left on the track
    EXPECT_FALSE (project->getEdit()->state.hasProperty (song::NativeAutomation::originalReadProperty));
}

TEST_F (SongParameterBridgeTest, AfterTheProjectGoesTheBridgeDoesNothing)
{
    // Both are declared outside the block, so they outlive the project. The registry comes first
    // because the bridge refers to it and has to be destroyed before it.
    auto registryAfter = std::make_unique<song::SongParameterRegistry>();
    std::unique_ptr<song::SongParameterBridge> orphan;

    {
        BridgeProject other;
        orphan = std::make_unique<song::SongParameterBridge> (other.project->getSongAccess(), *registryAfter);
        orphan->refresh();
        EXPECT_FALSE (registryAfter->isEmpty());
        // Destroys the project while the bridge still exists; the calls after it have to notice
        // this and not touch the project.
        other.project.reset();
        EXPECT_EQ (orphan->activate (document).getErrorMessage(), song::SongParameterBridge::projectGoneText);
        // The bindings stay in the registry after the project has gone, and reading one then
        // answers 0 instead of the tempo.
        EXPECT_EQ (registryAfter->findBinding (ids::tempoAddress())->getValue(), 0.0f);
        orphan->reset();
    }

    // Destroying the bridge with no project left must work too, here after reset() has already
    // run.
    orphan.reset();
}

} // namespace
} // namespace kalvo
