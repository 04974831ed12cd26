#include "core/project/ArrangementPlayer.h"

#include "support/CountingTransport.h"
#include "support/FakeSceneHost.h"
#include "support/MessageLoopWaits.h"

#include "composition/clock/PolyrhythmClock.h"
#include "composition/nodes/ProjectSeed.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kalvo
{
namespace
{

/** Each seed set, with the host's tempo at that moment (which scene was recalled before it). */
struct RecordingSeed : public ProjectSeed
{
    explicit RecordingSeed (test::FakeSceneHost& h) : host (h) {}

    void setRandomSeed (std::uint64_t seed) override { seeds.emplace_back (seed, host.tempo); }

    test::FakeSceneHost& host;
    std::vector<std::pair<std::uint64_t, double>> seeds;
};

/** The player on its own: a manual clock, a real scene manager over a fake host, and
    fakes for the transport and the project's seed. */
struct ArrangementPlayerFakes : public ::testing::Test
{
    void SetUp() override
    {
        clock.beatsPerBar = 4;
        storeSceneWithTempo (0, 100.0);
        storeSceneWithTempo (1, 140.0);
        host.tempo = 120.0;
    }

    void storeSceneWithTempo (int slot, double bpm)
    {
        host.tempo = bpm;
        scenes.storeScene (slot, host);
    }

    void addSection (int startBar, int repeats, int sceneIndex, juce::int64 seed)
    {
        ArrangementSection s;
        s.startBar = startBar;
        s.lengthBars = 1;
        s.repeats = repeats;
        s.sceneIndex = sceneIndex;
        s.randomSeed = seed;
        player.getArrangement().sections.push_back (s);
        player.getArrangement().enabled = true;
    }

    /** One tick inside the bar; the section it plays. */
    int sectionAtBar (int bar)
    {
        clock.setPosition (bar * 4.0 + 0.5);
        player.tick (0.001);
        return player.getCurrentSection();
    }

    PolyrhythmClock clock { 120.0, [] { return (juce::int64) 0; }, PolyrhythmClock::TimerMode::manual };
    test::CountingTransport transport;
    SceneManager scenes;
    test::FakeSceneHost host;
    RecordingSeed seed { host };
    ArrangementPlayer player { clock, transport, scenes, host, seed };
};

TEST_F (ArrangementPlayerFakes, EachPassRecallsItsSceneThenReseedsAndTheEndStopsOnce)
{
    addSection (0, 1, 0, 0); // scene slot 0, keeps the project seed
    addSection (1, 2, 1, 42); // scene slot 1 for two passes, each reseeded
    addSection (3, 1, -1, 7); // no scene, a seed of its own

    struct Bar
    {
        int section;
        double tempo;
        size_t seedsSoFar;
    };

    const Bar bars[] = { { 0, 100.0, 0 }, { 1, 140.0, 1 }, { 1, 140.0, 2 }, { 2, 120.0, 3 } };

    for (int bar = 0; bar < (int) std::size (bars); ++bar)
    {
        host.tempo = 120.0; // so that a recall shows
        EXPECT_EQ (sectionAtBar (bar), bars[bar].section) << "bar " << bar;

        EXPECT_DOUBLE_EQ (host.tempo, bars[bar].tempo) << "the section's scene (or none), bar " << bar;
        EXPECT_EQ (seed.seeds.size(), bars[bar].seedsSoFar) << "bar " << bar;
    }

    // The reseed follows the recall, so that the scene's node states cannot undo the section's seed.
    const std::vector<std::pair<std::uint64_t, double>> expected { { 42u, 140.0 }, { 42u, 140.0 }, { 7u, 120.0 } };
    EXPECT_EQ (seed.seeds, expected);

    // Past the last section: the transport is stopped once, on the message thread.
    EXPECT_EQ (sectionAtBar (4), -1);
    EXPECT_EQ (sectionAtBar (5), -1);
    EXPECT_EQ (transport.stops, 0);
    test::flushMessages();
    EXPECT_EQ (transport.stops, 1);
}

} // namespace
} // namespace kalvo
