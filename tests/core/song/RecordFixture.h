/*
 * Sets up a project that can be recorded without real audio hardware or real time. The fixture
 * builds an engine on a fake card, then a project with a manual clock, and SetUp wires the nodes.
 * From there play() is the only driver: it advances the clock, renders a block and runs the idle
 * tick and controller timer at fixed block counts, so a test decides exactly how much is played
 * between two actions.
 */
#pragma once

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

#include <functional>

namespace kalvo::test
{

/** A private sample store: recorded audio lands there. */
struct ScopedRecordingStore
{
    ScopedRecordingStore() { root.createDirectory(); }
    ~ScopedRecordingStore() { root.deleteRecursively(); }

    juce::File root = juce::File::createTempFile ("kalvo_record_store");
    // Declared after root because its value is built from root's path.
    ScopedEnvironmentVariable variable { SampleStateIO::storeFolderVariable,
                                         root.getChildFile ("store").getFullPathName() };
};

/** A random Generator into a synth whose gain an LFO moves, on an engine whose
    (silent) sound card runs at 48 kHz; the test plays the edit block by block
    as the card would. */
struct RecordFixture : public ::testing::Test
{
    static constexpr double sampleRate = 48000.0;
    // 480 samples at 48 kHz last 10 ms, so at 120 BPM 50 blocks make a beat and play (400) covers
    // 8 beats.
    static constexpr int blockSize = 480;

    static std::unique_ptr<engine::Engine> makeEngine()
    {
        FakeDeviceSettings card;
        card.blockSize = blockSize;
        card.sampleRate = sampleRate;
        // The card must not pull audio itself: play() renders the blocks, and a second caller
        // would upset the count in rendered.
        card.runsCallbacks = false;
        auto e = engine::test::makeTestEngine (
            std::make_unique<FakeDeviceBehaviour> (std::vector<FakeDeviceSettings> { card }));
        e->getDeviceManager().initialise (nullptr, 0, 2);
        KalvoEngine::registerBuiltInPluginTypes (*e);
        e->getPluginManager().createBuiltInType<MidiRecorderPlugin>();
        return e;
    }

    void SetUp() override
    {
        auto* mixer = project->addNode (std::make_unique<MixerNode>());
        generator = project->addNode (std::make_unique<Generator>());
        synth = loadPlainQuadrel (*project);
        ASSERT_NE (synth, nullptr);
        project->connectNodes (generator, 0, synth, 0);
        project->connectNodes (synth, 0, mixer, 0);

        auto& matrix = project->getModulationMatrix();
        auto* lfo = matrix.addLFOSource ("LFO");
        lfo->frequency = 0.7f;
        // The route addresses the gain by the synth's id string, so the synth has to be loaded
        // before this.
        ASSERT_FALSE (matrix.addRoute (lfo->id, synth->idString + ":gain", 0.5f).isNull());
    }

    // The project goes first, while the engine, clock value and store it was built on still exist.
    ~RecordFixture() override { project.reset(); }

    song::SongController& controller() { return *project->getSongController(); }

    MidiRecorderPlugin* insertRecorder()
    {
        auto plugin = project->getEdit()->getPluginCache().createNewPlugin (MidiRecorderPlugin::xmlTypeName, {});
        auto& list = synth->getTrack()->pluginList;
        // Taking the synth's own index puts the recorder directly before it, where it sees the
        // MIDI that reaches the synth. The context is then allocated again so that playback
        // includes the recorder. The returned pointer is not owning.
        list.insertPlugin (plugin, list.indexOf (synth->getPlugin()));
        project->getEdit()->getTransport().ensureContextAllocated (true);
        return dynamic_cast<MidiRecorderPlugin*> (plugin.get());
    }

    /** Plays blocks as the card would, the clock driven ahead of each; every fourth
        block runs the project's idle tick, every eighth the controller's timer. */
    void play (int numBlocks, const std::function<void()>& afterIdleTick = {})
    {
        // A failed ASSERT only leaves play(), and the calling test goes on.
        auto* context = project->getEdit()->getTransport().getCurrentPlaybackContext();
        ASSERT_NE (context, nullptr);
        ASSERT_EQ (context->getSampleRate(), sampleRate);
        juce::AudioBuffer<float> out (2, blockSize);
        float* outs[2] = { out.getWritePointer (0), out.getWritePointer (1) };
        const float* ins[1] = { nullptr };

        for (int i = 0; i < numBlocks; ++i)
        {
            // The clock is set to the end of the coming block: 0.01 s before the first one, 0.02 s
            // before the second.
            project->advanceClockForRender ((rendered + blockSize) / sampleRate);
            out.clear();
            context->renderBlock (outs, 2, ins, 0, blockSize, -1.0);
            rendered += blockSize;

            // i restarts with each call, so play (3) runs no tick at all, while play (20) runs
            // five idle ticks and two timer ticks. On the eighth block the idle tick comes before
            // the timer.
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

        // Pairs the two vectors by index, so notes must be at least as long as seen.
        for (size_t i = 0; i < recorder.seen.size(); ++i)
            result.push_back ({ recorder.seen[i], recorder.notes[i] });

        return result;
    }


    // Members are built in this order: the store's environment variable is set before the engine
    // and project exist, and the project's initialiser needs both nowMs and engine.
    ScopedRecordingStore store;
    std::shared_ptr<std::atomic<juce::int64>> nowMs = std::make_shared<std::atomic<juce::int64>> (1000);
    std::unique_ptr<engine::Engine> engine = makeEngine();
    std::unique_ptr<KalvoProject> project =
        std::make_unique<KalvoProject> (*engine, ManualClockProject::makeOptions (nowMs));
    CompositionNode* generator = nullptr;
    PluginNode* synth = nullptr;
    // Samples played so far, kept across play() calls so that the clock runs on; a test sets it to
    // 0 to start the time again.
    juce::int64 rendered = 0;
};

} // namespace kalvo::test
