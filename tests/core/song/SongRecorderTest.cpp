#include "support/ChildProcessHelpers.h"
#include "support/FakeAudioDevice.h"
#include "support/MidiRecorderPlugin.h"
#include "support/ProjectTestHelpers.h"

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

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

/** A private sample store: recorded audio lands there. */
struct ScopedSampleStore
{
    ScopedSampleStore() { root.createDirectory(); }
    ~ScopedSampleStore() { root.deleteRecursively(); }

    juce::File root = juce::File::createTempFile ("kalvo_record_store");
    test::ScopedEnvironmentVariable variable { SampleStateIO::storeFolderVariable,
                                               root.getChildFile ("store").getFullPathName() };
};

/** A random Generator into a synth whose gain an LFO moves, on an engine whose
    (silent) sound card runs at 48 kHz; the test plays the edit block by block
    as the card would. */
struct RecordFixture : public ::testing::Test
{
    static std::unique_ptr<engine::Engine> makeEngine()
    {
        test::FakeDeviceSettings card;
        card.blockSize = blockSize;
        card.sampleRate = sampleRate;
        card.runsCallbacks = false;
        auto e = engine::test::makeTestEngine (
            std::make_unique<test::FakeDeviceBehaviour> (std::vector<test::FakeDeviceSettings> { card }));
        e->getDeviceManager().initialise (nullptr, 0, 2);
        KalvoEngine::registerBuiltInPluginTypes (*e);
        e->getPluginManager().createBuiltInType<MidiRecorderPlugin>();
        return e;
    }

    void SetUp() override
    {
        auto* mixer = project->addNode (std::make_unique<MixerNode>());
        generator = project->addNode (std::make_unique<Generator>());
        synth = test::loadPlainQuadrel (*project);
        ASSERT_NE (synth, nullptr);
        project->connectNodes (generator, 0, synth, 0);
        project->connectNodes (synth, 0, mixer, 0);

        auto& matrix = project->getModulationMatrix();
        auto* lfo = matrix.addLFOSource ("LFO");
        lfo->frequency = 0.7f;
        ASSERT_FALSE (matrix.addRoute (lfo->id, synth->idString + ":gain", 0.5f).isNull());
    }

    ~RecordFixture() override { project.reset(); }

    SongController& controller() { return *project->getSongController(); }

    MidiRecorderPlugin* insertRecorder()
    {
        auto plugin = project->getEdit()->getPluginCache().createNewPlugin (MidiRecorderPlugin::xmlTypeName, {});
        auto& list = synth->getTrack()->pluginList;
        list.insertPlugin (plugin, list.indexOf (synth->getPlugin()));
        project->getEdit()->getTransport().ensureContextAllocated (true);
        return dynamic_cast<MidiRecorderPlugin*> (plugin.get());
    }

    /** Plays blocks as the card would, the clock driven ahead of each; every fourth
        block runs the project's idle tick, every eighth the controller's timer. */
    void play (int numBlocks, const std::function<void()>& afterIdleTick = {})
    {
        auto* context = project->getEdit()->getTransport().getCurrentPlaybackContext();
        ASSERT_NE (context, nullptr);
        ASSERT_EQ (context->getSampleRate(), sampleRate);
        juce::AudioBuffer<float> out (2, blockSize);
        float* outs[2] = { out.getWritePointer (0), out.getWritePointer (1) };
        const float* ins[1] = { nullptr };

        for (int i = 0; i < numBlocks; ++i)
        {
            project->advanceClockForRender ((rendered + blockSize) / sampleRate);
            out.clear();
            context->renderBlock (outs, 2, ins, 0, blockSize, -1.0);
            rendered += blockSize;

            if (i % 4 == 3)
            {
                project->onIdleTick();

                if (afterIdleTick)
                    afterIdleTick();
            }

            if (i % 8 == 7)
                controller().runTimerTickForTesting();
        }
    }

    std::vector<std::pair<int, int>> heard (const MidiRecorderPlugin& recorder) const
    {
        std::vector<std::pair<int, int>> result;

        for (size_t i = 0; i < recorder.seen.size(); ++i)
            result.push_back ({ recorder.seen[i], recorder.notes[i] });

        return result;
    }


    ScopedSampleStore store;
    std::shared_ptr<std::atomic<juce::int64>> nowMs = std::make_shared<std::atomic<juce::int64>> (1000);
    std::unique_ptr<engine::Engine> engine = makeEngine();
    std::unique_ptr<KalvoProject> project =
        std::make_unique<KalvoProject> (*engine, test::ManualClockProject::makeOptions (nowMs));
    CompositionNode* generator = nullptr;
    PluginNode* synth = nullptr;
    juce::int64 rendered = 0;
};

TEST_F (RecordFixture, ATakeOfTheLiveGraphPlaysBackAsItWasHeard)
{
    auto& song = controller();
    ASSERT_EQ (song.startRecording(), "");
    EXPECT_TRUE (song.isRecording());
    EXPECT_FALSE (song.isSongModeEnabled());
    EXPECT_EQ (song.getStatusMessage(), "Recording performance to Song");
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

        if (! value.has_value() || std::abs (binding->convertFrom0to1 (*value) - dB) > 0.05f)
            ++wrong;
    }

    EXPECT_EQ (wrong, 0);

    // The song's MIDI is exactly the notes that were heard, on their samples.
    std::vector<std::pair<int, int>> songNotes;
    for (const auto& event : clip.performance->events)
        if (event.message.isNoteOn())
            songNotes.push_back (
                { juce::roundToInt (event.beat * 60.0 / 120.0 * sampleRate), event.message.getNoteNumber() });
    EXPECT_EQ (songNotes, live);

    // The song plays the take's audio, not its MIDI again (the generator, unplugged,
    // can play nothing of its own).
    project->disconnectAll (generator);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! song.isPreparing(); }));
    recorder->seen.clear();
    recorder->notes.clear();
    recorder->blockStart = 0;
    rendered = 0;
    ASSERT_EQ (song.startPlayback (0.0), "");
    EXPECT_EQ (song.getStatusMessage(), "Playing song");
    level.getAndClearAudioLevel (0);
    play (takeBlocks);
    song.stopPlayback();
    const auto songDb = level.getAndClearAudioLevel (0);
    trackMeter->measurer.removeClient (level);
    EXPECT_TRUE (heard (*recorder).empty()) << "a recorded clip plays its audio";
    EXPECT_NEAR (songDb, liveDb, 1.0f) << "the recorded audio is heard on the part's track";
}

TEST_F (RecordFixture, StoppingTheTransportCommitsAndSecondTakeAppends)
{
    auto& song = controller();
    ASSERT_EQ (song.startRecording(), "");
    play (190); // 3.8 beats: the song extends to the bar
    project->stop();
    EXPECT_FALSE (song.isRecording());
    ASSERT_EQ (song.getDocument().clips.size(), 1u);
    EXPECT_DOUBLE_EQ (song.getDocument().sections[0].lengthBeats, 4.0);

    ASSERT_EQ (song.startRecording(), "");
    rendered = 0;
    play (100);
    ASSERT_EQ (song.commitRecording(), "");

    const auto& document = song.getDocument();
    ASSERT_EQ (document.sections.size(), 2u);
    EXPECT_DOUBLE_EQ (document.sections[1].startBeat, 4.0);
    ASSERT_EQ (document.clips.size(), 2u);
    EXPECT_DOUBLE_EQ (document.clips[1].startBeat, 4.0);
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
    song.setSongModeEnabled (true);

    EXPECT_EQ (song.startRecording(), "Connect a musical source to an instrument before recording a song.");
    EXPECT_FALSE (song.isRecording());
    EXPECT_TRUE (song.isSongModeEnabled());
    EXPECT_EQ (song.commitRecording(), "");
}

} // namespace
} // namespace kalvo
