/*
 * Drives a SceneManager through a fake host and checks two things: the values that end up in the
 * nodes, the modulation route and the tempo, and the listener's events joined into one string, so
 * that their order counts too. The fixture wires host, manager and listener together, and tests
 * move time by hand through tickTo. Most of them store two scenes first, then recall one directly
 * or arm it for a bar line. The last tests call the manager from a second thread, where work is
 * queued until the test pumps the message loop.
 */
#include "support/FakeSceneHost.h"
#include "support/MessageLoopWaits.h"

#include "composition/patterns/Pattern.h"
#include "song/scenes/SceneManager.h"

#include <gtest/gtest.h>

#include <thread>

namespace kalvo
{
namespace
{

using test::FakeSceneHost;
using test::RecordingSceneListener;

/** A host with a transposer, a plug-in node (without a plug-in) and one route. */
struct SceneFixture : public ::testing::Test
{
    SceneFixture()
    {
        transpose = host.add<TransposeTransformer>();
        plugin = host.add<PluginNode>();
        route = host.addRoute (0.5f);
        scenes.addListener (&listener);
    }

    // The listener is declared after the manager and so is destroyed before it; removing it here
    // keeps the manager from holding a dangling pointer.
    ~SceneFixture() override { scenes.removeListener (&listener); }

    /** Moves the clock to a beat and runs one tick of the given beats at 120 BPM. */
    void tickTo (double beat, double beats = 0.0)
    {
        // The host's beat is set first, so that advance finds the clock already at the new
        // position.
        host.beat = beat;
        // One beat becomes 0.5 s. With the default of 0 beats no time passes, which places the
        // clock before a trigger or recall without moving a blend on.
        scenes.advance (beats * 60.0 / 120.0, 120.0, host);
    }

    /** Stores slot 0 with one set of values and slot 1 with another; leaves slot 0's in place. */
    void storeTwoScenes()
    {
        setValues (0, -12.0f, -0.5f, 0.2f, 100.0);
        scenes.storeScene (0, host);
        setValues (12, 0.0f, 0.5f, 0.8f, 140.0);
        scenes.storeScene (1, host);
        // The values return by hand, not by a recall, so the active index stays at 1, the last
        // slot stored.
        setValues (0, -12.0f, -0.5f, 0.2f, 100.0);
        // Storing reports events of its own; without this they would stand at the front of every
        // expected string.
        listener.events.clear();
    }

    void setValues (int semitones, float gainDb, float pan, float depth, double tempo)
    {
        transpose->setSemitones (semitones);
        plugin->setNodeGainDb (gainDb);
        plugin->setNodePan (pan);
        host.matrix.setRouteDepth (route, depth);
        host.tempo = tempo;
    }

    float depth() const { return host.matrix.findRoute (route)->depth; }

    FakeSceneHost host;
    SceneManager scenes;
    RecordingSceneListener listener;
    TransposeTransformer* transpose = nullptr;
    PluginNode* plugin = nullptr;
    juce::Uuid route;
};

//==============================================================================
TEST_F (SceneFixture, SlotsOutsideTheRangeAreIgnoredByEveryOperation)
{
    for (int slot : { -1, 16, 1000 })
    {
        scenes.storeScene (slot, host);
        scenes.setSceneName (slot, "x");
        scenes.clearScene (slot);
        scenes.applyScene (slot, host);
        scenes.triggerScene (slot, host, 0.0);
        scenes.recallScene (slot, host, 0.0);
        EXPECT_FALSE (scenes.hasScene (slot));
        // An invalid slot still gives back a readable scene with default values, so callers get
        // 120 BPM and Major instead of a failure.
        EXPECT_EQ (scenes.getScene (slot).tempo, 120.0);
        EXPECT_EQ (scenes.getScene (slot).masterKeyScale, "Major");
    }

    EXPECT_TRUE (listener.events.isEmpty());
    EXPECT_EQ (host.changes.load(), 0);
    EXPECT_EQ (scenes.getActiveSceneIndex(), -1);
}

TEST_F (SceneFixture, StoringNamesAnUnnamedSlotOnceAndKeepsAGivenName)
{
    scenes.storeScene (0, host);
    // The given name counts from one, so slot 0 becomes "Scene 1".
    EXPECT_EQ (scenes.getScene (0).name, "Scene 1");
    EXPECT_EQ (listener.events.joinIntoString (","), "content 0,active 0");

    // Clearing the active slot leaves no scene active, which the index shows as -1.
    scenes.clearScene (0);
    EXPECT_EQ (scenes.getActiveSceneIndex(), -1);
    scenes.storeScene (0, host);
    EXPECT_EQ (scenes.getScene (0).name, "Scene 1");

    // An empty slot can be named ahead of its first store, which then keeps "Verse" and does not
    // put "Scene 6" in its place.
    scenes.setSceneName (5, "Verse");
    scenes.storeScene (5, host);
    EXPECT_EQ (scenes.getScene (5).name, "Verse");
    scenes.storeScene (5, host);
    EXPECT_EQ (scenes.getScene (5).name, "Verse");
    // The four stores count one change each. Clearing and naming are not given the host, so they
    // add nothing here.
    EXPECT_EQ (host.changes.load(), 4);
}

TEST_F (SceneFixture, ARecallRestoresSettingsButNotIdentityLayoutOrConnections)
{
    transpose->setSemitones (5);
    transpose->posX = 10.0f;
    transpose->displayName = "Lift";
    host.keyEnabled = true;
    host.keyRoot = 2;
    host.keyScale = "Dorian";
    scenes.storeScene (0, host);

    transpose->setSemitones (-7);
    transpose->posX = 300.0f;
    transpose->displayName = "Drop";
    // Made after the store, this connection is not in the scene; the recall must leave it
    // standing, hence the expected size of 1.
    transpose->addOutputConnection ({ transpose->getId(), plugin->getId(), 0, 0 });
    host.keyEnabled = false;
    host.matrix.setRouteDepth (route, -0.9f);

    scenes.applyScene (0, host);

    EXPECT_EQ (transpose->getSemitones(), 5);
    EXPECT_EQ (transpose->posX, 300.0f);
    EXPECT_EQ (transpose->displayName, "Drop");
    ASSERT_EQ (transpose->outputConnections.size(), 1u);
    EXPECT_FLOAT_EQ (depth(), 0.5f);
    EXPECT_TRUE (host.keyEnabled);
    EXPECT_EQ (host.keyScale, "Dorian");
    EXPECT_EQ (scenes.getActiveSceneIndex(), 0);
}

//==============================================================================
struct TriggerCase
{
    const char* name;
    bool playing;
    double fade;
    bool addNodeAfterStoring;
    double armedAt;
    std::vector<double> positions; // one tick at each, after the trigger
    const char* expectedEvents;
    int expectedSemitones;
};

class SceneTriggers : public SceneFixture, public ::testing::WithParamInterface<TriggerCase>
{
};

TEST_P (SceneTriggers, FireOnTheBarLineTheyArmedFor)
{
    const auto& c = GetParam();
    storeTwoScenes();

    if (c.addNodeAfterStoring)
        host.add<Pattern>();

    // Must be set before the trigger: with a stopped transport the scene is applied at once and
    // nothing is armed.
    host.playing = c.playing;
    tickTo (c.armedAt);
    scenes.triggerScene (1, host, c.fade);

    // Each tick lasts 0.01 beats. Of a 2-beat fade that is 0.5 %, or 0.06 of the 12 semitones, so
    // a fade that has just started still reads 0.
    for (auto position : c.positions)
        tickTo (position, 0.01);

    EXPECT_EQ (listener.events.joinIntoString (","), juce::String (c.expectedEvents)) << c.name;
    EXPECT_EQ (transpose->getSemitones(), c.expectedSemitones) << c.name;
}

// The bar has four beats here: armed at 3.5 a scene waits for beat 4, armed at 6.0 for beat 8. A
// jump back to 0 does not fire it but moves its target to the next line from there, so it goes off
// at 4 and not at 8. The restart and jump rows add a node, because then firing shows at once as 12
// semitones.
INSTANTIATE_TEST_SUITE_P (
    Cases, SceneTriggers,
    ::testing::Values (
        TriggerCase { "stopped: at once", false, 2.0, false, 3.5, {}, "active 1", 12 },
        TriggerCase { "no fade: at once", true, 0.0, false, 3.5, {}, "active 1", 12 },
        TriggerCase { "armed, bar not reached", true, 2.0, false, 3.5, { 3.9, 3.99 }, "pending 1", 0 },
        TriggerCase { "bar crossed: crossfade", true, 2.0, false, 3.5, { 3.9, 4.0 }, "pending 1,started 1", 0 },
        TriggerCase {
            "bar crossed, nodes changed: at once", true, 2.0, true, 3.5, { 4.0 }, "pending 1,active 1,topology 1", 12 },
        TriggerCase { "restart at 0: waits for the next bar", true, 2.0, true, 6.0, { 0.0, 1.0, 3.9 }, "pending 1", 0 },
        TriggerCase { "restart at 0: fires at beat 4",
                      true,
                      2.0,
                      true,
                      6.0,
                      { 0.0, 3.9, 4.0 },
                      "pending 1,active 1,topology 1",
                      12 },
        TriggerCase { "jump backwards never fires", true, 2.0, true, 3.5, { 2.0, 0.5 }, "pending 1", 0 }),
    [] (const auto& info)
    {
        // Test names may hold only letters, digits and underscores, so "stopped: at once" turns
        // into "stopped_at_once". Names must also stay unique after this, so two rows may not
        // differ in punctuation alone.
        auto name = juce::String (info.param.name)
                        .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
        return name.replaceCharacter (' ', '_').toStdString();
    });

struct RecallCase
{
    const char* name;
    bool playing;
    double fade;
    bool addNodeAfterStoring;
    const char* expectedEvents;
};

class SceneRecalls : public SceneFixture, public ::testing::WithParamInterface<RecallCase>
{
};

// Listeners hear when a fade was asked for but the nodes changed, so that the user can be told why.
TEST_P (SceneRecalls, SayWhenAFadeGaveWayToChangedNodes)
{
    const auto& c = GetParam();
    storeTwoScenes();

    if (c.addNodeAfterStoring)
        host.add<Pattern>();

    host.playing = c.playing;
    tickTo (1.0);
    // Beat 1 is in the middle of a bar and no tick follows, so the events show that a recall,
    // unlike a trigger, does not wait for the bar line.
    scenes.recallScene (1, host, c.fade);

    EXPECT_EQ (listener.events.joinIntoString (","), juce::String (c.expectedEvents)) << c.name;
}

// The last two rows change the nodes as well but expect no topology event: with the transport
// stopped or a fade of 0, there was no fade to give up. Only spaces are replaced in these names,
// so they must be free of other punctuation.
INSTANTIATE_TEST_SUITE_P (Cases, SceneRecalls,
                          ::testing::Values (RecallCase { "nodes changed", true, 4.0, true, "active 1,topology 1" },
                                             RecallCase { "same nodes", true, 4.0, false, "started 1" },
                                             RecallCase { "stopped", false, 4.0, true, "active 1" },
                                             RecallCase { "no fade", true, 0.0, true, "active 1" }),
                          [] (const auto& info)
                          { return juce::String (info.param.name).replaceCharacter (' ', '_').toStdString(); });

TEST_F (SceneFixture, ANewerTriggerReplacesTheArmedOne)
{
    storeTwoScenes();
    scenes.storeScene (2, host);
    listener.events.clear();
    host.playing = true;
    host.add<Pattern>(); // no crossfade: each fires at once
    tickTo (1.0);

    scenes.triggerScene (1, host, 4.0);
    // The first trigger is dropped without an event of its own; only slot 2 fires later.
    scenes.triggerScene (2, host, 4.0);
    EXPECT_EQ (scenes.getPendingSlot(), 2);
    // The tick goes from beat 1 to 4.5 and never lands on 4, so passing the bar line has to be
    // enough.
    tickTo (4.5, 0.01);

    EXPECT_EQ (listener.events.joinIntoString (","), "pending 1,pending 2,active 2,topology 2");
    EXPECT_EQ (scenes.getPendingSlot(), -1);
}

TEST_F (SceneFixture, ABarOfZeroBeatsCountsAsOneBeat)
{
    storeTwoScenes();
    host.playing = true;
    // With bars of one beat, a trigger armed at 0.5 is due at beat 1.
    host.beatsPerBar = 0;
    host.add<Pattern>();
    tickTo (0.5);
    scenes.triggerScene (1, host, 1.0);
    tickTo (1.0, 0.5);

    EXPECT_EQ (listener.events.joinIntoString (","), "pending 1,active 1,topology 1");
}

//==============================================================================
TEST_F (SceneFixture, ACrossfadeBlendsOverItsLengthThenSwitchesEverything)
{
    storeTwoScenes();
    host.playing = true;
    tickTo (8.0);
    // The length is in beats: 4 beats at 120 BPM are 2 s of ticks. tickTo keeps passing 120
    // although the blend moves host.tempo, so the length does not stretch with it.
    scenes.recallScene (1, host, 4.0);
    EXPECT_EQ (listener.events.joinIntoString (","), "started 1");
    EXPECT_TRUE (scenes.isCrossfading());

    // A quarter of the way: one beat at 120 BPM.
    tickTo (9.0, 1.0);
    EXPECT_FLOAT_EQ (scenes.getCrossfadeProgress(), 0.25f);
    // Each value is start plus a quarter of the distance: the gain goes from -12 by 3 to -9, the
    // depth from 0.2 by 0.15 to 0.35, the tempo from 100 by 10 to 110.
    EXPECT_NEAR (plugin->getNodeGainDb(), -9.0f, 1e-4f);
    EXPECT_NEAR (plugin->getNodePan(), -0.25f, 1e-4f);
    EXPECT_NEAR (depth(), 0.35f, 1e-4f);
    EXPECT_NEAR (host.tempo, 110.0, 1e-9);
    EXPECT_EQ (host.immediateTempoChanges, 0);
    EXPECT_EQ (transpose->getSemitones(), 3); // the parameter blends too

    tickTo (11.0, 2.0);
    EXPECT_NEAR (plugin->getNodeGainDb(), -3.0f, 1e-4f);
    tickTo (12.0, 1.0);

    EXPECT_FALSE (scenes.isCrossfading());
    EXPECT_EQ (scenes.getActiveSceneIndex(), 1);
    EXPECT_EQ (listener.events.joinIntoString (","), "started 1,completed 1,active 1");
    // Exact comparison works because 0.25, 0.75 and 1 have exact float values.
    EXPECT_EQ (listener.progress, (std::vector<float> { 0.25f, 0.75f, 1.0f }));
    EXPECT_EQ (transpose->getSemitones(), 12);
    EXPECT_NEAR (plugin->getNodeGainDb(), 0.0f, 1e-4f);
    EXPECT_NEAR (host.tempo, 140.0, 1e-9);
    // The steps of the blend do not count as immediate tempo changes; only the final switch to 140
    // does.
    EXPECT_EQ (host.immediateTempoChanges, 1);
}

TEST_F (SceneFixture, ARouteTheStartLacksBlendsFromDepthZeroAndRateOne)
{
    const auto added = host.addRoute (0.8f);
    host.matrix.setRouteRateMultiplier (added, 3.0f);
    scenes.storeScene (1, host);
    const auto& mod = scenes.getScene (1).modSnapshot;
    // Keeps the matrix as it was with the added route. A ValueTree can have only one parent, so
    // copies are appended and the stored scene keeps its own trees.
    juce::ValueTree withRoute ("ModulationMatrix");
    withRoute.appendChild (mod.sources.createCopy(), nullptr);
    withRoute.appendChild (mod.routes.createCopy(), nullptr);
    // Removed before the recall, so that the state the blend starts from does not know the route.
    host.matrix.removeRoute (added);

    host.playing = true;
    tickTo (0.0);
    scenes.recallScene (1, host, 4.0);
    host.matrix.fromValueTree (withRoute); // the route comes back while the blend runs
    tickTo (1.0, 1.0);

    ASSERT_NE (host.matrix.findRoute (added), nullptr);
    // After one beat of four the depth is 0.25 * 0.8 = 0.2, and the rate is 1 + 0.25 * (3 - 1) =
    // 1.5.
    EXPECT_NEAR (host.matrix.findRoute (added)->depth, 0.2f, 1e-5f);
    EXPECT_NEAR (host.matrix.findRoute (added)->rateMultiplier, 1.5f, 1e-5f);
}

TEST_F (SceneFixture, InstantRecallsDuringACrossfade)
{
    storeTwoScenes();
    // Slot 2 receives the values of slot 0, which are still in place.
    scenes.storeScene (2, host);
    host.playing = true;
    tickTo (0.0);
    scenes.recallScene (1, host, 4.0);
    listener.events.clear();

    scenes.recallScene (1, host, 0.0); // the slot the blend leads to: nothing
    EXPECT_TRUE (listener.events.isEmpty());

    scenes.recallScene (2, host, 0.0); // another slot: applied, the blend goes on
    EXPECT_EQ (listener.events.joinIntoString (","), "active 2");
    EXPECT_TRUE (scenes.isCrossfading());
    // The target of the blend and the active scene are separate: slot 2 was just made active while
    // the blend still heads for 1.
    EXPECT_EQ (scenes.getCrossfadeTargetSlot(), 1);
}

TEST_F (SceneFixture, CancellingLeavesTheBlendWhereItIsAndKeepsAnArmedTrigger)
{
    storeTwoScenes();
    host.playing = true;
    tickTo (0.0);
    scenes.recallScene (1, host, 4.0);
    tickTo (2.0, 2.0);
    // Armed at beat 2 it waits for beat 4, and no tick gets there before the end of the test.
    scenes.triggerScene (0, host, 4.0);

    // This drops requests queued from other threads; a trigger armed for a bar line is not one of
    // them, so slot 0 stays pending.
    scenes.cancelPendingRecalls();
    scenes.cancelCrossfade();

    EXPECT_FALSE (scenes.isCrossfading());
    EXPECT_EQ (scenes.getCrossfadeTargetSlot(), -1);
    // Two beats of four are half of the way from -12 to 0 dB; the value neither jumps back nor
    // runs on to the target.
    EXPECT_NEAR (plugin->getNodeGainDb(), -6.0f, 1e-4f);
    EXPECT_EQ (scenes.getActiveSceneIndex(), 1); // the last store
    EXPECT_EQ (scenes.getPendingSlot(), 0);
}

//==============================================================================
TEST_F (SceneFixture, RequestsFromAnotherThreadKeepTheNewestFourOldestFirst)
{
    for (int slot = 0; slot < 5; ++slot)
        scenes.storeScene (slot, host);

    listener.events.clear();

    std::thread worker (
        [this]
        {
            for (int slot = 0; slot < 5; ++slot)
                scenes.recallScene (slot, host, 0.0);
        });
    // The loop is not pumped until the worker is done, so all five requests meet in the queue. It
    // holds four, and the oldest, slot 0, falls out.
    worker.join();

    EXPECT_TRUE (listener.events.isEmpty()); // nothing ran on the worker
    test::pumpUntil ([&] { return listener.events.size() >= 4; });
    // Lets a fifth event through, should there be one, so that the comparison below would catch
    // it.
    test::flushMessages();

    EXPECT_EQ (listener.events.joinIntoString (","), "active 1,active 2,active 3,active 4");
}

TEST_F (SceneFixture, TicksFromTheClockThreadAreMergedIntoOneAdvance)
{
    storeTwoScenes();
    host.playing = true;
    tickTo (0.0);
    scenes.recallScene (1, host, 4.0);

    std::thread clock (
        [this]
        {
            for (int i = 0; i < 10; ++i)
                scenes.advance (0.1, 120.0, host); // 0.2 beats each
        });
    clock.join();

    // The ticks have only been collected so far; the blend moves when the message loop runs.
    EXPECT_FLOAT_EQ (scenes.getCrossfadeProgress(), 0.0f);

    test::pumpUntil ([&] { return ! listener.progress.empty(); });
    test::flushMessages();

    ASSERT_EQ (listener.progress.size(), 1u);
    // Ten ticks of 0.1 s add up to 1 s, or 2 of the 4 beats, reported as one step. The tolerance
    // allows for the rounding in summing 0.1.
    EXPECT_NEAR (listener.progress[0], 0.5f, 1e-5f);
}

TEST_F (SceneFixture, CancellingDropsQueuedRequests)
{
    storeTwoScenes();
    std::thread worker ([this] { scenes.recallScene (1, host, 0.0); });
    worker.join();
    // Has to come before the loop is pumped; once flushed, the request would have been carried out
    // as "active 1".
    scenes.cancelPendingRecalls();
    test::flushMessages();

    EXPECT_TRUE (listener.events.isEmpty());
}

} // namespace
} // namespace kalvo
