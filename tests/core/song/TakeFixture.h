/*
 * Lets a test play a whole project on a simulated 48 kHz stereo card without waiting for real
 * time. The test asks for a number of blocks; for each one the project's clock is moved first, the
 * edit is rendered, and idle and timer work runs between blocks on the same thread, so the order
 * of events repeats from run to run. The engine, the project and the count of rendered samples
 * live as long as the fixture, so several calls of play() form one continuous run. The derived
 * fixture adds a modulated instrument chain and can place a recording plug-in ahead of the
 * instrument.
 */
#pragma once

#include "support/FakeAudioDevice.h"
#include "support/MidiRecorderPlugin.h"
#include "support/ProjectTestHelpers.h"

#include "ProjectFixtures.h"
#include "core/host/KalvoEngine.h"
#include "composition/generators/Generator.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/plugins/MixerNode.h"
#include "core/song/SongController.h"
#include "engine/EditPlaybackContext.h"

#include <gtest/gtest.h>

#include <functional>

namespace kalvo::test
{

/** A project on an engine whose (silent) sound card runs at 48 kHz, with a private
    sample store for recorded audio; play() renders the edit block by block as the
    card would, the clock driven ahead of each block. */
struct TakeFixture : public ::testing::Test
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480;

    static std::unique_ptr<engine::Engine> makeEngine()
    {
        FakeDeviceSettings card;
        card.blockSize = blockSize;
        card.sampleRate = sampleRate;
        // With the card's own callbacks off, blocks are rendered when play() asks for them.
        card.runsCallbacks = false;
        auto e = engine::test::makeTestEngine (
            std::make_unique<FakeDeviceBehaviour> (std::vector<FakeDeviceSettings> { card }));
        e->getDeviceManager().initialise (nullptr, 0, 2);
        // Both registrations happen before the project is made, since the member initialisers
        // build it on this engine straight afterwards.
        KalvoEngine::registerBuiltInPluginTypes (*e);
        e->getPluginManager().createBuiltInType<MidiRecorderPlugin>();
        return e;
    }

    // Frees the project while the engine, the clock value and the sample store are still alive.
    ~TakeFixture() override { project.reset(); }

    song::SongController& controller() { return *project->getSongController(); }

    /** Every fourth block runs the project's idle tick (then afterIdleTick), every
        eighth the controller's timer; afterBlock hears each block the card plays. */
    void play (int numBlocks, const std::function<void()>& afterIdleTick = {},
               const std::function<void (const juce::AudioBuffer<float>&)>& afterBlock = {})
    {
        // A failed ASSERT returns from play() alone: the calling test carries on with nothing
        // rendered, unless it checks for the failure itself.
        auto* context = project->getEdit()->getTransport().getCurrentPlaybackContext();
        ASSERT_NE (context, nullptr);
        ASSERT_EQ (context->getSampleRate(), sampleRate);
        juce::AudioBuffer<float> out (2, blockSize);
        float* outs[2] = { out.getWritePointer (0), out.getWritePointer (1) };
        const float* ins[1] = { nullptr };

        for (int i = 0; i < numBlocks; ++i)
        {
            // The clock is set to the end of the coming block: (0 + 480) / 48000 = 0.01 s before
            // the first one.
            project->advanceClockForRender ((rendered + blockSize) / sampleRate);
            // Not out.clear(): the buffer's clear flag would skip it after the first block.
            for (auto* channel : outs)
                juce::FloatVectorOperations::clear (channel, blockSize);

            context->renderBlock (outs, 2, ins, 0, blockSize, -1.0);
            rendered += blockSize;

            if (afterBlock)
                afterBlock (out);

            // The count restarts with every call: play (8) ticks after blocks 4 and 8, while two
            // calls of play (2) do not tick at all.
            if (i % 4 == 3)
            {
                project->onIdleTick();

                if (afterIdleTick)
                    afterIdleTick();
            }

            // On an eighth block the idle tick has already run, so the timer sees its results.
            if (i % 8 == 7)
                controller().runTimerTickForTesting();
        }
    }

    // The declaration order matters from here on: each initialiser below uses members above it,
    // and destruction runs the other way, so the store goes last.
    ScopedSampleStore store;
    std::shared_ptr<std::atomic<juce::int64>> nowMs = std::make_shared<std::atomic<juce::int64>> (1000);
    std::unique_ptr<engine::Engine> engine = makeEngine();
    std::unique_ptr<KalvoProject> project =
        std::make_unique<KalvoProject> (*engine, ManualClockProject::makeOptions (nowMs));
    // Samples per channel since the fixture was made, carried over between calls of play().
    juce::int64 rendered = 0;
};

/** A random Generator into a synth whose gain an LFO moves. */
struct SynthTakeFixture : public TakeFixture
{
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
        // The route's target is written as the node's id plus the parameter name; a null id here
        // means that no route was made.
        ASSERT_FALSE (matrix.addRoute (lfo->id, synth->idString + ":gain", 0.5f).isNull());
    }

    MidiRecorderPlugin* insertRecorder()
    {
        auto plugin = project->getEdit()->getPluginCache().createNewPlugin (MidiRecorderPlugin::xmlTypeName, {});
        auto& list = synth->getTrack()->pluginList;
        // The recorder takes the index the instrument had and pushes it one place back, so it
        // comes before the instrument in the track's chain.
        list.insertPlugin (plugin, list.indexOf (synth->getPlugin()));
        // Asked for after the insertion, so that the context is allocated with the recorder
        // already in the list. play() fetches the context anew on every call.
        project->getEdit()->getTransport().ensureContextAllocated (true);
        return dynamic_cast<MidiRecorderPlugin*> (plugin.get());
    }

    std::vector<std::pair<int, int>> heard (const MidiRecorderPlugin& recorder) const
    {
        std::vector<std::pair<int, int>> result;

        // Pairs the two lists by index, so notes must be at least as long as seen: seen { 3, 5 }
        // with notes { 60, 64 } gives { 3, 60 } and { 5, 64 }.
        for (size_t i = 0; i < recorder.seen.size(); ++i)
            result.push_back ({ recorder.seen[i], recorder.notes[i] });

        return result;
    }

    // Both pointers are borrowed from the project, which owns the nodes, and are set in SetUp().
    CompositionNode* generator = nullptr;
    PluginNode* synth = nullptr;
};

} // namespace kalvo::test
