/*
 * Prepares, freezes and plays song clips whose source is an audio waveform, and checks the
 * rendered samples. The fixture writes a stepped wave file, so a rendered level tells which beat
 * of the source is sounding, and the first sample that isn't zero tells when a clip starts. Builds
 * run in the background: a test either pumps until preparation ends, or runs single timer ticks by
 * hand to see the jobs in between. Clips have to be ready before a render is compared.
 */
#include "SongControllerTestSupport.h"
#include "support/AudioFileTestHelpers.h"
#include "support/ProjectTestHelpers.h"

#include "audio/samples/GranularPlugin.h"
#include "audio/samples/SlicerPlugin.h"
#include "composition/plugins/MixerNode.h"
#include "composition/sampling/Waveform.h"
#include "core/song/SongController.h"
#include "song/playback/SongPlaybackPlugin.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using song::SongClipStatus;
using song::SongController;

constexpr double rate = 48000.0;
// 48000 samples a second at two beats a second.
constexpr int samplesPerBeat = 24000; // 120 BPM

/** A waveform of four beats, beat b holding the constant 0.1 x (b + 1), playing
    live into the mixer from beat 0. */
struct WaveformSong : public ::testing::Test, public test::ManualClockProject
{
    WaveformSong()
    {
        folder.createDirectory();
        // The plugin types are made known to the engine before the nodes and song players that use
        // them are created.
        engine->getPluginManager().createBuiltInType<song::SongPlaybackPlugin>();
        engine->getPluginManager().createBuiltInType<SlicerPlugin>();
        engine->getPluginManager().createBuiltInType<GranularPlugin>();
        engine->getPluginManager().createBuiltInType<test::AllocationGate>();
        const auto file = folder.getChildFile ("steps.wav");
        // The integer division picks the beat: sample 30000 gives 30000 / 24000 = 1, so its value
        // is 0.2. These checks are EXPECT because a fatal ASSERT can't be used in a constructor.
        EXPECT_TRUE (test::writeWavFile (
            file, test::makeBuffer (1, 4 * samplesPerBeat, [] (int, int i) { return 0.1f * (float) (i / 24000 + 1); }),
            rate, 32));
        auto node = std::make_unique<Waveform>();
        node->tempFolder = folder.getChildFile ("waves");
        EXPECT_TRUE (node->loadAudioFile (file));
        node->length = 4.0;
        node->lanes[0].enabled = true;
        node->lanes[0].speedRatio = 1.0f;
        waveform = dynamic_cast<Waveform*> (project->addNode (std::move (node)));
        auto* mixer = project->addNode (std::make_unique<MixerNode>());
        project->wireUpNodeForPlayback (waveform);
        project->connectNodes (waveform, 0, mixer, 0);
    }

    ~WaveformSong() override
    {
        // The project is a member of the base class and would outlive this body, so it is
        // destroyed here, before the folder with its audio files is deleted.
        project.reset();
        folder.deleteRecursively();
    }

    SongController& controller() { return *project->getSongController(); }

    song::SongStateChoice choice()
    {
        // The choices are read after a refresh, so that they take in the waveform's current
        // connections.
        controller().refreshParameterBridge();

        for (const auto& c : controller().getStateChoices())
            if (c.endpointNodeId == waveform->getId())
                return c;

        ADD_FAILURE() << "no choice for the waveform";
        return {};
    }

    bool preparationEnds()
    {
        return test::pumpUntil ([this] { return ! controller().isPreparing(); });
    }

    /** Runs a timer tick once the build deadline has passed, without taking in results. */
    void tickAfter (double ms)
    {
        // The extra millisecond puts the tick clearly past the deadline. The wait doesn't pump, so
        // a build that finishes meanwhile is still counted as in flight at the tick.
        const auto due = juce::Time::getMillisecondCounterHiRes() + ms;
        ASSERT_TRUE (engine::test::waitFor ([due] { return juce::Time::getMillisecondCounterHiRes() > due + 1.0; }));
        controller().runTimerTickForTesting();
    }

    /** The first sample of channel 0 that is not silent, or -1. */
    static int firstSound (const juce::AudioBuffer<float>& b)
    {
        // Compares with exact zero, so even the faintest leak from the live graph counts as sound.
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (0, i) != 0.0f)
                return i;

        return -1;
    }

    juce::File folder = juce::File::createTempFile ("kalvo_song_audio");
    Waveform* waveform = nullptr;
};

TEST_F (WaveformSong, APreparedAudioClipPlaysAtItsStartToTheSampleAndTheLiveGraphIsSilent)
{
    auto& song = controller();
    const auto clipId = song.addClipForState (choice(), 4.0, 4.0);
    ASSERT_FALSE (clipId.isNull());
    ASSERT_TRUE (preparationEnds());
    const auto* clip = song.getDocument().findClip (clipId);
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->status, SongClipStatus::ready) << clip->diagnostic;
    ASSERT_NE (clip->performance, nullptr);
    EXPECT_TRUE (clip->performance->audioFile.existsAsFile());
    EXPECT_EQ (song.getStatusMessage(), "Song ready");

    // Twelve beats: four before the clip, four of the clip and four after it.
    const auto out = test::renderProject (*this, 6.0, {}, 480, [&] { EXPECT_EQ (song.startPlayback (0.0), ""); });
    const int clipStart = 4 * samplesPerBeat;

    // Nothing before the clip: the live waveform, which plays from beat 0, is held back.
    EXPECT_EQ (firstSound (out), clipStart);

    // The take's four steps, each on its beat.
    const auto level = [&] (int beat)
    { return out.getSample (0, clipStart + beat * samplesPerBeat + samplesPerBeat / 2); };
    // The levels are taken mid-beat, away from the steps, and compared as ratios, so the gain on
    // the way to the output cancels out: beat 2 gives 0.3 / 0.1 = 3. This check also keeps the
    // divisor away from zero.
    ASSERT_GT (level (0), 0.01f);

    for (int beat = 1; beat < 4; ++beat)
        EXPECT_NEAR (level (beat) / level (0), beat + 1.0, 0.01) << "beat " << beat;

    // Two beats right after the clip's end, samples 192000 to 240000, must be fully silent.
    EXPECT_EQ (out.getMagnitude (0, clipStart + 4 * samplesPerBeat, 2 * samplesPerBeat), 0.0f);

    // Live mode: the waveform plays from beat 0 again.
    song.setSongModeEnabled (false);
    const auto live = test::renderProject (*this, 1.0);
    EXPECT_GT (live.getMagnitude (0, 0, samplesPerBeat), 0.01f);
}

TEST_F (WaveformSong, AudioClipsArePreparedOneNativeJobPerPassAndTwoAtMost)
{
    auto& song = controller();
    const auto c = choice();

    for (double start : { 0.0, 4.0, 8.0 })
        ASSERT_FALSE (song.addClipForState (c, start, 4.0).isNull());

    // Results are not taken in between the ticks: each pass sees the jobs still running.
    const int expected[] = { 1, 2, 2 };

    for (int pass = 0; pass < 3; ++pass)
    {
        // The first tick has to outwait the delay that follows an edit; later passes come at a
        // shorter interval.
        tickAfter (pass == 0 ? 100.0 : 33.0);
        EXPECT_EQ (song.getNumBuildsInFlight(), expected[pass]) << "pass " << pass;
    }

    EXPECT_EQ (song.getStatusMessage(), "Preparing 2 song variations");
    ASSERT_TRUE (preparationEnds());

    for (const auto& clip : song.getDocument().clips)
    {
        EXPECT_EQ (clip.status, SongClipStatus::ready) << clip.startBeat;
        EXPECT_NE (clip.performance, nullptr) << clip.startBeat;
    }
}

TEST_F (WaveformSong, AFrozenClipPlaysItsAudioAndIsNotBuiltAgain)
{
    auto& song = controller();
    EXPECT_EQ (song.freezeClip (juce::Uuid()), "Select a clip to freeze.");
    const auto clipId = song.addClipForState (choice(), 2.0, 4.0);
    ASSERT_FALSE (clipId.isNull());
    // Set before any tick runs, so no build of this clip is launched before the freeze.
    song.setClipLive (clipId, true);
    ASSERT_TRUE (preparationEnds());
    EXPECT_EQ (song.getNumBuildsInFlight(), 0) << "a live clip is not built";

    int undoSteps = 0;
    song.onUndoPointRequested = [&] { ++undoSteps; };
    EXPECT_EQ (song.freezeClip (clipId), "");
    EXPECT_EQ (song.getStatusMessage(), "Freezing " + song.getDocument().findClip (clipId)->name);
    // The first freeze is still running, so a second one is refused and must not add an undo step;
    // the count below stays at 1.
    EXPECT_EQ (song.freezeClip (clipId), "Wait for this variation to finish preparing before freezing it.");
    ASSERT_TRUE (preparationEnds());

    const auto* clip = song.getDocument().findClip (clipId);
    EXPECT_FALSE (clip->live);
    EXPECT_EQ (song.getClipStatusText (clipId), "Frozen audio");
    EXPECT_EQ (undoSteps, 1);
    const auto frozen = clip->performance;
    ASSERT_NE (frozen, nullptr);

    song.scheduleUpdate();
    // Goes past the build deadline, so a rebuild would have been launched by now if the frozen
    // clip were due for one.
    tickAfter (100.0);
    EXPECT_EQ (song.getNumBuildsInFlight(), 0);
    EXPECT_EQ (clip->performance, frozen);

    const auto out = test::renderProject (*this, 4.0, {}, 480, [&] { EXPECT_EQ (song.startPlayback (0.0), ""); });
    EXPECT_EQ (firstSound (out), 2 * samplesPerBeat);
}

TEST_F (WaveformSong, StartingSeekingAndStoppingAudioSegmentsAllocateNothingInTheirPlayer)
{
    auto& song = controller();
    song.addClipForState (choice(), 0.0, 4.0);
    song.addClipForState (choice(), 6.0, 8.0);
    ASSERT_TRUE (preparationEnds());
    // Puts the song's players on the tracks, where the lookup below expects one.
    song.refreshMidiInputRouting();

    auto* track = project->findTrackForNode (waveform);
    ASSERT_NE (track, nullptr);
    auto* player = test::findSongPlayer (*track, "midi");
    ASSERT_NE (player, nullptr);
    const auto gates = test::insertAllocationGates (*project->getEdit(), *player);
    ASSERT_EQ (gates.size(), 2u);
    const auto out = test::renderSongCountingAllocations (*this, song, 6.0, 1.0, 7.0, 4.0);
    // Proves that the gates saw real processing; with no blocks run, the zero counts below would
    // mean nothing.
    EXPECT_GT (gates[0]->blocks, 500);
    EXPECT_GT (out.getMagnitude (0, (int) (1.5 * rate), (int) rate), 0.01f) << "the seek lands in the second clip";
    EXPECT_EQ (test::AllocationCounter::getAllocations(), 0);
    EXPECT_EQ (test::AllocationCounter::getFrees(), 0);
}

} // namespace
} // namespace kalvo
