/*
 * Renders the same notes offline once per block size and compares what a recorder plug-in saw with
 * sample positions worked out from the tempo map. The edit and the expected values are made once.
 * Each pass then builds a new schedule, puts a player and a recorder behind it on a new track,
 * renders, and deletes the track. The schedule has to be handed to the player before the render,
 * which is when the recorder collects its samples and notes.
 */
#include "support/EngineTestHelpers.h"
#include "support/MidiRecorderPlugin.h"

#include "engine/Renderer.h"
#include "song/playback/SongPlaybackPlugin.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{

// A song player on a real track in an offline render: its notes reach the next
// plug-in on the samples of their beats, across a tempo change, at any block size.
TEST (SongPlaybackRender, ScheduledNotesLandOnTheSamplesOfTheirBeatsAtAnyBlockSize)
{
    auto engine = engine::test::makeTestEngine();
    engine->getPluginManager().createBuiltInType<SongPlaybackPlugin>();
    engine->getPluginManager().createBuiltInType<test::MidiRecorderPlugin>();
    auto edit = engine::Edit::createEmpty (*engine);
    // 120 BPM, then 90 BPM from beat 2 (1 s).
    edit->tempoSequence.insertTempo (2.0, 90.0);

    // 1.999 and 2.0 lie 24 samples apart, at 47976 and 48000. Counting blocks from sample 0, they
    // share one at 256 and 1024 samples, while at 32 and 480 the tempo change starts a new block.
    const std::vector<double> beats { 0.0, 0.3, 1.0, 1.999, 2.0, 2.5, 3.75 };
    std::vector<int> expectedSamples, expectedNotes;

    for (size_t i = 0; i < beats.size(); ++i)
    {
        // Beat 2.5 is 1 s plus half a beat at 90 BPM, 1.3333 s in all, which is sample 64000.
        expectedSamples.push_back ((int) std::llround (edit->tempoSequence.beatsToTime (beats[i]) * 48000.0));
        expectedNotes.push_back (60 + (int) i);
    }

    for (int blockSize : { 32, 256, 480, 1024 })
    {
        auto schedule = std::make_unique<SongPlaybackSchedule>();
        schedule->endBeat = 8.0;

        for (size_t i = 0; i < beats.size(); ++i)
        {
            schedule->events.push_back (
                { beats[i], juce::MidiMessage::noteOn (1, expectedNotes[i], (juce::uint8) 100) });
            schedule->events.push_back ({ beats[i] + 0.001, juce::MidiMessage::noteOff (1, expectedNotes[i]) });
        }

        auto* track = edit->insertNewAudioTrack();
        auto playerPlugin = edit->getPluginCache().createNewPlugin (SongPlaybackPlugin::xmlTypeName, {});
        auto recorderPlugin = edit->getPluginCache().createNewPlugin (test::MidiRecorderPlugin::xmlTypeName, {});
        track->pluginList.insertPlugin (playerPlugin, 0);
        track->pluginList.insertPlugin (recorderPlugin, 1);
        auto* player = dynamic_cast<SongPlaybackPlugin*> (playerPlugin.get());
        auto* recorder = dynamic_cast<test::MidiRecorderPlugin*> (recorderPlugin.get());
        player->setSongEnabled (true);
        player->setSchedule (std::move (schedule), -1.0);

        engine::Renderer::Parameters params;
        params.sampleRate = 48000.0;
        params.blockSize = blockSize;
        // At these tempos 3 s reaches beat 5, past the last note at 3.75 and short of the
        // schedule's end at 8.
        params.time = { 0.0, 3.0 };
        juce::AudioBuffer<float> out;
        ASSERT_TRUE (engine::Renderer::renderToBuffer (*edit, params, out).isEmpty());

        SCOPED_TRACE (juce::String (blockSize) + "-sample blocks");
        EXPECT_EQ (recorder->seen, expectedSamples);
        EXPECT_EQ (recorder->notes, expectedNotes);
        EXPECT_FALSE (player->hasInputLoss());
        // The next pass renders the same edit, so this player must be gone by then.
        edit->deleteTrack (track);
    }
}

} // namespace
} // namespace kalvo::song
