#include "SongControllerTestSupport.h"

#include "audio/MixerChannelPlugin.h"
#include "core/host/KalvoEngine.h"
#include "song/parameters/SongParameterIds.h"
#include "song/playback/SongAutomationPlugin.h"

#include <gtest/gtest.h>

#include <thread>

namespace kalvo
{
namespace
{

using test::SongFixture;

TEST_F (SongFixture, ReleasingTheSongStopsATransportItsInputPlayersRunOn)
{
    auto& song = controller();
    song.setSongModeEnabled (true); // every instrument track gets an input player; the song has no part yet
    ASSERT_TRUE (song.getDocument().parts.empty());
    ASSERT_NE (test::findSongPlayer (*synth->getTrack(), "input"), nullptr);

    auto& transport = project.getEdit()->getTransport();
    transport.play();
    ASSERT_TRUE (transport.isPlaying());
    song.releasePlayback();
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_EQ (test::findSongPlayer (*synth->getTrack(), "input"), nullptr);
}

// A song read in place of another of the same revision is judged by its own
// automation: its clips, current when saved, are not built again after an edit.
TEST_F (SongFixture, ASongLoadedOverOneOfTheSameRevisionKeepsItsPerformances)
{
    auto& song = controller();
    ASSERT_FALSE (song.addClipForState (choice (0), 0.0, 4.0).isNull());
    ASSERT_TRUE (preparationEnds());
    const auto withoutLanes = song.getDocumentXml().createCopy();

    ASSERT_FALSE (song.getOrCreateAutomationLane ({ synth->getId(), "gain" }, juce::Uuid::null()).isNull());
    ASSERT_TRUE (preparationEnds());
    auto withLane = song.getDocumentXml().createCopy();
    withLane.setProperty ("revision", withoutLanes.getProperty ("revision"), nullptr);

    ASSERT_EQ (song.loadDocument (withoutLanes), "");
    ASSERT_EQ (song.loadDocument (withLane), "");
    ASSERT_EQ (song.getDocument().clips.size(), 1u);
    const auto performance = song.getDocument().clips[0].performance;
    ASSERT_NE (performance, nullptr);

    song.documentChanged (false);
    ASSERT_TRUE (preparationEnds());
    EXPECT_EQ (song.getDocument().clips[0].performance, performance) << "the loaded performance was current";
}

/** The song project with the application's plug-in types: the Mixer channel on the synth's track. */
struct SongMixFixture : public ::testing::Test, public test::SongProject
{
    void SetUp() override
    {
        KalvoEngine::registerBuiltInPluginTypes (*p.engine);
        setUp();
    }
};

// Live mode puts the mix back that the song automated. A block that had started applying the
// song's values when the switch came finishes first: the value put back is the one that stays.
TEST_F (SongMixFixture, LiveModeGivesTheMixBackEvenWhileABlockAppliesTheSong)
{
    namespace ids = song::SongParameterIds;
    auto& song = controller();
    ASSERT_FALSE (song.addClipForState (choice (0), 0.0, 16.0).isNull());
    ASSERT_TRUE (preparationEnds());
    auto* mixer = project.findMixerNode();
    ASSERT_NE (mixer, nullptr);
    auto* channel = KalvoProject::getMixerChannelPlugin (synth->getTrack());
    ASSERT_NE (channel, nullptr);
    auto& input = channel->inputs[0];

    struct Case
    {
        const char* control;
        float automated; // plain value the song's lane holds
        std::function<float()> current; // the channel's value, as the mix plays it
        float base;
    };
    const Case cases[] = {
        { ids::volumeDb, -20.0f, [&] { return input.gain.load(); }, 1.0f },
        { ids::pan, -0.8f, [&] { return input.pan.load(); }, 0.0f },
        { ids::muted, 1.0f, [&] { return input.muted.load() ? 1.0f : 0.0f; }, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        const song::ParameterAddress address { mixer->getId(), ids::channel (mixer->getChannelId (0), c.control) };
        song.setSongModeEnabled (true);
        const auto laneId = song.getOrCreateAutomationLane (address, juce::Uuid::null());
        auto binding = song.getParameterRegistry().findBinding (address);
        ASSERT_NE (binding, nullptr);
        for (auto& lane : song.getDocument().automation)
            if (lane.id == laneId)
                for (auto& point : lane.envelopes.front().points)
                    point.value = binding->convertTo0to1 (c.automated);
        song.documentChanged (false);
        ASSERT_TRUE (preparationEnds());
        auto* plugin = synth->getTrack()->pluginList.findFirstPluginOfType<song::SongAutomationPlugin>();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->isActive());

        // The audio thread's block holds once it is applying the song's value, until the switch has
        // begun; a switch that did not wait for it would put the mix back meanwhile.
        constexpr double putBackWithinMs = 100.0;
        const auto messageThread = std::this_thread::get_id();
        std::atomic<bool> inside { false }, putBack { false };
        auto apply = binding->applyValue;
        binding->applyValue = [&, apply] (float v)
        {
            if (std::this_thread::get_id() == messageThread)
            {
                apply (v);
                putBack = true;
                return;
            }
            inside = true;
            engine::test::waitFor ([&] { return ! plugin->isActive(); });
            const auto start = juce::Time::getMillisecondCounterHiRes();
            while (! putBack.load() && juce::Time::getMillisecondCounterHiRes() - start < putBackWithinMs)
                std::this_thread::yield();
            apply (v);
        };

        std::thread audio (
            [plugin]
            {
                engine::PluginRenderContext rc;
                rc.editBeatStart = 4.0;
                plugin->applyToBuffer (rc);
            });
        const bool applying = engine::test::waitFor ([&] { return inside.load(); });
        if (applying)
            song.setSongModeEnabled (false);
        audio.join();
        binding->applyValue = apply;
        ASSERT_TRUE (applying) << "the block applies the song's value";

        EXPECT_TRUE (putBack.load());
        EXPECT_EQ (c.current(), c.base);

        song.setSongModeEnabled (true);
        song.getDocument().automation.clear();
        song.documentChanged (false);
        ASSERT_TRUE (preparationEnds());
    }
}

} // namespace
} // namespace kalvo
