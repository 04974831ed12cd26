/*
 * Records takes of a live graph through the song controller and checks what the committed document
 * holds. The first test compares a take with what was measured while it played (audio length,
 * notes, gain), then plays the song back and listens on the same track. The others cover a commit
 * made by stopping the transport, a second take appended to the first, and a refused take. A take
 * is started, played block by block through the fixture and committed, and its sections and clips
 * are read after that.
 */
#include "TakeFixture.h"

#include "base/SampleStateIO.h"
#include "composition/generators/Generator.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/plugins/MixerNode.h"
#include "core/host/KalvoEngine.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "core/song/SongController.h"
#include "engine/EditPlaybackContext.h"
#include "engine/plugins/VolumeAndPanPlugin.h"
#include "song/playback/SongAudioCapturePlugin.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using song::SongController;
using test::MidiRecorderPlugin;

// The block counts below rest on these two values: 800 blocks last 8 seconds, which is 16 beats at
// 120 BPM, so one block is 0.02 beats. Change either and the expected beats no longer fit.
constexpr double sampleRate = test::TakeFixture::sampleRate;
constexpr int blockSize = test::TakeFixture::blockSize;

struct RecordFixture : public test::SynthTakeFixture
{
};

TEST_F (RecordFixture, ATakeOfTheLiveGraphPlaysBackAsItWasHeard)
{
    auto& song = controller();
    ASSERT_EQ (song.startRecording(), "");
    EXPECT_TRUE (song.isRecording());
    EXPECT_FALSE (song.isSongModeEnabled());
    EXPECT_EQ (song.getStatusMessage(), "Recording performance to Song");
    // A second start is refused with a message, where an empty string means success; the take in
    // progress goes on.
    EXPECT_EQ (song.startRecording(), "A song capture is already recording.");

    auto* recorder = insertRecorder();
    ASSERT_NE (recorder, nullptr);
    engine::VolumeAndPanPlugin* volume = nullptr;

    for (auto* plugin : synth->getTrack()->pluginList)
        if (auto* v = dynamic_cast<engine::VolumeAndPanPlugin*> (plugin))
            volume = v;

    ASSERT_NE (volume, nullptr);

    // Four bars at 120 BPM; the gain as the track played it at each idle tick.
    constexpr int takeBlocks = 800;
    std::vector<std::pair<double, float>> gains;
    auto* trackMeter = synth->getTrack()->getLevelMeterPlugin();
    ASSERT_NE (trackMeter, nullptr);
    engine::LevelMeasurer::Client level;
    trackMeter->measurer.addClient (level);
    // Samples rendered over the sample rate give seconds, and 2 beats pass per second at 120 BPM,
    // so 4 seconds into the take is beat 8.
    play (takeBlocks, [&] { gains.push_back ({ rendered / sampleRate * 2.0, volume->getVolumeDb() }); });
    const auto liveDb = level.getAndClearAudioLevel (0);
    EXPECT_GT (liveDb, -40.0f) << "the synth was heard";
    const auto live = heard (*recorder);
    ASSERT_GT (live.size(), 8u);

    ASSERT_EQ (song.commitRecording(), "");
    EXPECT_EQ (song.getStatusMessage(), "Captured audio, MIDI and mix controls. Mix automation remains editable.");
    EXPECT_FALSE (song.isRecording());
    EXPECT_TRUE (song.isSongModeEnabled());

    const auto& document = song.getDocument();
    ASSERT_EQ (document.sections.size(), 1u);
    EXPECT_EQ (document.sections[0].name, "Performance");
    EXPECT_DOUBLE_EQ (document.sections[0].startBeat, 0.0);
    EXPECT_DOUBLE_EQ (document.sections[0].lengthBeats, 16.0);
    ASSERT_EQ (document.clips.size(), 1u);
    const auto& clip = document.clips[0];
    EXPECT_TRUE (clip.lockedNotes);
    EXPECT_EQ (clip.status, song::SongClipStatus::ready);
    ASSERT_NE (clip.performance, nullptr);

    // Gapless: the take's audio is exactly the time it played, to the sample.
    EXPECT_EQ (clip.performance->numSamples, (juce::int64) takeBlocks * blockSize);
    EXPECT_EQ (clip.performance->sampleRate, sampleRate);
    EXPECT_TRUE (clip.performance->controls.getProperty ("recordedAudio"));

    // The gain lane gives back the LFO's value at every sampled point.
    const song::ParameterAddress gainAddress { synth->getId(), "gain" };
    const auto binding = song.getParameterRegistry().findBinding (gainAddress);
    ASSERT_NE (binding, nullptr);
    const song::SongAutomationLane* lane = nullptr;

    for (const auto& l : document.automation)
        if (l.address == gainAddress)
            lane = &l;

    ASSERT_NE (lane, nullptr);
    ASSERT_EQ (lane->envelopes.size(), 1u);
    EXPECT_DOUBLE_EQ (lane->envelopes[0].lengthBeats, 16.0);
    ASSERT_GT (gains.size(), 150u);
    const auto [low, high] =
        std::minmax_element (gains.begin(), gains.end(), [] (auto& a, auto& b) { return a.second < b.second; });
    EXPECT_GT (high->second - low->second, 3.0f); // the LFO really moved it

    int wrong = 0;

    // Each point lies on its sample's beat, as the transport counted it (within a micro-beat).
    for (const auto& [beat, dB] : gains)
    {
        if (beat >= 16.0)
            continue;

        const auto value = lane->valueAt (beat + 1.0e-6);

        // The lane holds normalised values, so the binding turns them back into dB before the
        // comparison; a beat with no value at all counts as wrong.
        if (! value.has_value() || std::abs (binding->convertFrom0to1 (*value) - dB) > 0.05f)
            ++wrong;
    }

    EXPECT_EQ (wrong, 0);

    // The song's MIDI is exactly the notes that were heard, on their samples.
    std::vector<std::pair<int, int>> songNotes;
    // At 120 BPM a beat lasts half a second, so a note on beat 3 lands on sample 1.5 * sampleRate.
    // Comparing the whole vectors also checks the order and number of the notes.
    for (const auto& event : clip.performance->events)
        if (event.message.isNoteOn())
            songNotes.push_back (
                { juce::roundToInt (event.beat * 60.0 / 120.0 * sampleRate), event.message.getNoteNumber() });
    EXPECT_EQ (songNotes, live);

    // The song plays the take's audio, not its MIDI again (the generator, unplugged,
    // can play nothing of its own).
    project->disconnectAll (generator);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! song.isPreparing(); }));
    // The recorder and the sample count start again from zero, so notes of the take cannot be
    // mistaken for notes of the song.
    recorder->seen.clear();
    recorder->notes.clear();
    recorder->blockStart = 0;
    rendered = 0;
    ASSERT_EQ (song.startPlayback (0.0), "");
    EXPECT_EQ (song.getStatusMessage(), "Playing song");
    // Reading the level also resets it, so songDb covers the song alone and not what was left from
    // the take.
    level.getAndClearAudioLevel (0);
    play (takeBlocks);
    song.stopPlayback();
    const auto songDb = level.getAndClearAudioLevel (0);
    // The client is a local of this test and is taken off the measurer while it still exists.
    trackMeter->measurer.removeClient (level);
    EXPECT_TRUE (heard (*recorder).empty()) << "a recorded clip plays its audio";
    EXPECT_NEAR (songDb, liveDb, 1.0f) << "the recorded audio is heard on the part's track";
}

TEST_F (RecordFixture, StoppingTheTransportCommitsAndSecondTakeAppends)
{
    auto& song = controller();
    ASSERT_EQ (song.startRecording(), "");
    play (190); // 3.8 beats: the song extends to the bar
    // Stopping the project ends the take by itself: commitRecording is not called here, yet the
    // clip is there.
    project->stop();
    EXPECT_FALSE (song.isRecording());
    ASSERT_EQ (song.getDocument().clips.size(), 1u);
    EXPECT_DOUBLE_EQ (song.getDocument().sections[0].lengthBeats, 4.0);

    ASSERT_EQ (song.startRecording(), "");
    rendered = 0;
    // 100 blocks are 2 beats. The new section starts at beat 4, after the bar that the first take
    // was extended to, not at 3.8 where that take stopped.
    play (100);
    ASSERT_EQ (song.commitRecording(), "");

    const auto& document = song.getDocument();
    ASSERT_EQ (document.sections.size(), 2u);
    EXPECT_DOUBLE_EQ (document.sections[1].startBeat, 4.0);
    ASSERT_EQ (document.clips.size(), 2u);
    EXPECT_DOUBLE_EQ (document.clips[1].startBeat, 4.0);
    // The new clip reads its own take from the start, although it lies at beat 4 of the song.
    EXPECT_DOUBLE_EQ (document.clips[1].sourceOffsetBeats, 0.0);

    // Both takes wrote into the one lane of each mix control.
    const song::ParameterAddress gainAddress { synth->getId(), "gain" };
    int lanes = 0;

    for (const auto& l : document.automation)
        if (l.address == gainAddress)
        {
            ++lanes;
            ASSERT_EQ (l.envelopes.size(), 2u);
            EXPECT_DOUBLE_EQ (l.envelopes[1].startBeat, 4.0);
        }

    EXPECT_EQ (lanes, 1);
}

TEST_F (RecordFixture, ATakeWithoutAnInstrumentIsRefusedAndTheModeComesBack)
{
    project->removeNode (synth);
    synth = nullptr;
    auto& song = controller();
    // Song mode is on beforehand, so the check below shows that a refused start leaves it on.
    song.setSongModeEnabled (true);

    EXPECT_EQ (song.startRecording(), "Connect a musical source to an instrument before recording a song.");
    EXPECT_FALSE (song.isRecording());
    EXPECT_TRUE (song.isSongModeEnabled());
    // With no take in progress a commit reports no error.
    EXPECT_EQ (song.commitRecording(), "");
}

} // namespace
} // namespace kalvo
