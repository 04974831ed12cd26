/*
 * Checks that the playback graph keeps audio paths aligned, applies each fader once and delivers
 * MIDI on the right sample. Audio tests wire tracks, render offline and compare the result with a
 * sine of known gain and delay. MIDI tests put a recorder plug-in on a track, inject notes and
 * compare the sample positions it saw, counted from the first rendered block. Offline renders time
 * a note by its beat; tests of live playback drive an EditPlaybackContext block by block and time
 * notes by device milliseconds, so they must advance that clock themselves.
 */
#include "support/EngineTestHelpers.h"
#include "LatentTestPlugin.h"
#include "engine/plugins/AuxReturnPlugin.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "support/MidiRecorderPlugin.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kalvo::engine;
using namespace kalvo::engine::test;
using kalvo::test::MidiRecorderPlugin;

namespace
{
/** Notes the MIDI room and the tempo its track gives it. */
struct MidiRoomProbePlugin : public Plugin
{
    explicit MidiRoomProbePlugin (const PluginCreationInfo& info) : Plugin (info) {}
    static constexpr const char* xmlTypeName = "test_midi_room_probe";

    juce::String getName() const override { return "MIDI Room Probe"; }
    juce::String getPluginType() override { return xmlTypeName; }
    bool takesMidiInput() override { return true; }
    void initialise (const PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext& rc) noexcept override
    {
        // Without a MIDI buffer the capacity stays at -1, which fails the test's lower bound.
        if (rc.bufferForMidiMessages != nullptr)
            capacity = rc.bufferForMidiMessages->capacity();
        sawTempoMap = rc.tempoMap != nullptr;
    }

    int capacity = -1;
    bool sawTempoMap = false;
};

struct PlaybackGraphTest : public ::testing::Test
{
    // Plug-ins are created by type name, so the test types are registered before any test body
    // runs. The member initialisers below have already made the engine by then.
    PlaybackGraphTest()
    {
        engine->getPluginManager().createBuiltInType<LatentPlugin>();
        engine->getPluginManager().createBuiltInType<MidiRecorderPlugin>();
        engine->getPluginManager().createBuiltInType<MidiRoomProbePlugin>();
    }

    std::unique_ptr<Engine> engine = makeTestEngine();
    std::unique_ptr<Edit> edit = Edit::createEmpty (*engine);
};
} // namespace

TEST_F (PlaybackGraphTest, ParallelPathsStayAlignedAroundALatentPlugin)
{
    auto* a = addToneTrack (*edit, 1000.0f, -6.0206f);
    auto* b = addToneTrack (*edit, 1000.0f, -6.0206f);
    // At 1000 Hz a cycle is 48 samples, so 100 samples are two cycles and a twelfth. Left
    // unaligned, the two halves would be 30 degrees apart and add up to about 0.97 instead of 1.
    a->pluginList.insertPlugin (edit->getPluginCache().createNewPlugin (LatentPlugin::xmlTypeName, {}), 1);
    juce::ignoreUnused (b);

    auto out = renderEdit (*edit, 0.05);

    // Both halves arrive 100 samples late, together: a clean full-scale sine.
    EXPECT_LT (maxErrorAgainstSine (out, 0, 1.0f, 1000.0, 48000.0, LatentPlugin::latencySamples), 1.0e-4f);
}

// The graph applies a fader where it sums the track; whatever reads the track's
// audio after the fader must hear it faded all the same.
TEST_F (PlaybackGraphTest, TheFaderReachesEveryReaderOfItsTrack)
{
    const float half = 0.5f; // the fader's -6.02 dB
    const auto latency = LatentPlugin::latencySamples;

    // Each row names a reader of the faded audio, a function that wires it around a source already
    // in the edit, and the gain and delay in samples that the output must then show.
    struct Case
    {
        const char* reader;
        std::function<void (Edit&, AudioTrack& source)> wire;
        float gain;
        int delay;
    };

    const Case cases[] = {
        { "the main output", [] (Edit&, AudioTrack&) {}, half, 0 },
        { "another track it plays through",
          [] (Edit& e, AudioTrack& source) { source.getOutput().setOutputToTrack (e.insertNewAudioTrack()); }, half,
          0 },
        { "a send after the fader",
          [] (Edit& e, AudioTrack& source)
          {
              // The muted track swallows the source's direct output, so only the send is heard
              // through the return.
              auto* muted = e.insertNewAudioTrack();
              muted->setMute (true);
              source.getOutput().setOutputToTrack (muted);
              auto ret = e.getPluginCache().createNewPlugin (AuxReturnPlugin::xmlTypeName, {});
              dynamic_cast<AuxReturnPlugin*> (ret.get())->setBusNumber (0);
              e.insertNewAudioTrack()->pluginList.insertPlugin (ret, 0);
              auto send = e.getPluginCache().createNewPlugin (AuxSendPlugin::xmlTypeName, {});
              dynamic_cast<AuxSendPlugin*> (send.get())->setBusNumber (0);
              dynamic_cast<AuxSendPlugin*> (send.get())->setGainDb (-6.0206f);
              // One place before the end of the list is behind the fader. Fader and send each
              // halve the tone, giving 0.25; a send that missed the fader would give 0.5.
              source.pluginList.insertPlugin (send, source.pluginList.size() - 1);
          },
          half * half, 0 },
        { "a plug-in after the fader",
          [] (Edit& e, AudioTrack& source)
          {
              source.pluginList.insertPlugin (e.getPluginCache().createNewPlugin (LatentPlugin::xmlTypeName, {}),
                                              source.pluginList.size() - 1);
          },
          half, latency },
        { "an output delayed to meet a latent parallel path",
          [] (Edit& e, AudioTrack&)
          {
              // This track makes no sound, but its latent plug-in delays the mix, so the source
              // has to be held back by the same amount. The gain stays at one half.
              e.insertNewAudioTrack()->pluginList.insertPlugin (
                  e.getPluginCache().createNewPlugin (LatentPlugin::xmlTypeName, {}), 0);
          },
          half, latency },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reader);
        // A new edit for each row keeps the wiring of one case out of the next; only the engine is
        // shared.
        auto caseEdit = Edit::createEmpty (*engine);
        auto* source = addToneTrack (*caseEdit, 1000.0f);
        source->getVolumePlugin()->setVolumeDb (-6.0206f);
        c.wire (*caseEdit, *source);

        auto out = renderEdit (*caseEdit, 0.05);

        EXPECT_LT (maxErrorAgainstSine (out, 0, c.gain, 1000.0, 48000.0, c.delay), 1.0e-4f);
    }
}

// Sends from many tracks meet in one bus, whether or not a read meter after the
// send needs the faded samples in place first: each is heard once, faded once.
TEST_F (PlaybackGraphTest, EverySendOfABusIsHeardOnceAfterItsFader)
{
    constexpr int numSenders = 19; // more than one batch of sources
    auto* muted = edit->insertNewAudioTrack();
    muted->setMute (true);
    auto ret = edit->getPluginCache().createNewPlugin (AuxReturnPlugin::xmlTypeName, {});
    dynamic_cast<AuxReturnPlugin*> (ret.get())->setBusNumber (0);
    edit->insertNewAudioTrack()->pluginList.insertPlugin (ret, 0);

    // Clients are held by pointer so that their addresses stay put while the vector grows, since
    // the measurers are given references to them.
    std::vector<std::unique_ptr<LevelMeasurer::Client>> meterClients;
    std::vector<AudioTrack*> metered;

    for (int i = 0; i < numSenders; ++i)
    {
        auto* source = addToneTrack (*edit, 1000.0f);
        source->getVolumePlugin()->setVolumeDb (-6.0206f);
        // Every source plays into the muted track, so what is heard comes from the sends alone.
        source->getOutput().setOutputToTrack (muted);
        auto send = edit->getPluginCache().createNewPlugin (AuxSendPlugin::xmlTypeName, {});
        dynamic_cast<AuxSendPlugin*> (send.get())->setBusNumber (0);
        dynamic_cast<AuxSendPlugin*> (send.get())->setGainDb (i % 2 == 0 ? 0.0f : -6.0206f);
        source->pluginList.insertPlugin (send, source->pluginList.size() - 1);

        // Picks senders 1, 4, 7, 10, 13 and 16, three with each send level, so metered and
        // unmetered tracks of both kinds meet in the bus.
        if (i % 3 == 1)
        {
            source->getLevelMeterPlugin()->measurer.addClient (
                *meterClients.emplace_back (std::make_unique<LevelMeasurer::Client>()));
            metered.push_back (source);
        }
    }

    auto out = renderEdit (*edit, 0.05);

    // Both vectors grew in the same branch, so equal indices belong together. The clients must be
    // removed before they are destroyed at the end of the test, because the tracks outlive them.
    for (size_t i = 0; i < metered.size(); ++i)
        metered[i]->getLevelMeterPlugin()->measurer.removeClient (*meterClients[i]);

    // Ten even senders at 1.0 and nine odd ones at 0.5, all behind a fader of 0.5, make 7.25.
    // Losing or doubling one send would shift that by at least 0.25, far beyond the tolerance.
    const float expectedGain = 0.5f * (10 * 1.0f + 9 * 0.5f);
    EXPECT_LT (maxErrorAgainstSine (out, 0, expectedGain, 1000.0, 48000.0), 1.0e-3f);
    EXPECT_LT (maxErrorAgainstSine (out, 1, expectedGain, 1000.0, 48000.0), 1.0e-3f);
}

TEST_F (PlaybackGraphTest, LiveMidiPlaysAtItsDueTimePlusTheReportedLatency)
{
    auto* track = edit->insertNewAudioTrack();
    auto recorder = edit->getPluginCache().createNewPlugin (MidiRecorderPlugin::xmlTypeName, {});
    track->pluginList.insertPlugin (recorder, 0);
    auto* rec = dynamic_cast<MidiRecorderPlugin*> (recorder.get());

    auto& transport = edit->getTransport();
    EditPlaybackContext context (transport);
    // The graph is built before the latency is read, because the latency includes the block size.
    context.rebuildGraph (48000.0, 480); // 10 ms blocks
    const auto latency = context.getLiveMidiLatencySamples();
    EXPECT_EQ (latency, 480 + 240); // a block and the clock's 5 ms
    // There are 48 samples in a millisecond, so 720 samples are 15 ms.
    const auto latencyMs = latency / 48.0;

    juce::AudioBuffer<float> out (2, 480);
    float* outs[2] = { out.getWritePointer (0), out.getWritePointer (1) };
    // No inputs are passed: the count given to renderBlock is 0 and this array only supplies a
    // pointer.
    const float* ins[1] = { nullptr };

    const auto due = [] (double deviceMs) { return LiveMidiQueue::DueTime { deviceMs, 0.0 }; };
    const double blockStart = 100000.0; // device time of the first block's first sample

    // Due 2 and 7 ms into the first block's span once the latency is added, one due in the
    // second block, and one that arrives after its time had passed.
    track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 62, 0.8f), due (blockStart - latencyMs + 7.0), 0);
    track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 60, 0.8f), due (blockStart - latencyMs + 2.0), 0);
    track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 64, 0.8f), due (blockStart - latencyMs + 15.0), 0);
    track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 65, 0.8f), due (blockStart - latencyMs - 1.0), 0);
    context.renderBlock (outs, 2, ins, 0, 480, blockStart);
    // The device time moves on by 10 ms, exactly the 480 samples just rendered.
    context.renderBlock (outs, 2, ins, 0, 480, blockStart + 10.0);

    // The notes were injected out of order but play in order of time: 2 ms is sample 96, 7 ms is
    // 336, and 15 ms is 720, which is offset 240 of the second block. The late one plays at sample
    // 0 and is the single one counted.
    EXPECT_EQ (rec->seen, (std::vector<int> { 0, 96, 336, 480 + 240 }));
    EXPECT_EQ (track->getNumLateLiveMidiMessages(), 1);
}

TEST_F (PlaybackGraphTest, OfflineLiveMidiLandsOnTheSampleOfItsBeatAtAnyBlockSize)
{
    // Beats on and off the grid, across a tempo change at beat 2 (1 s) to 90 BPM.
    const std::vector<double> beats { 0.0, 0.3, 1.0, 1.999, 2.0, 2.5, 3.75 };
    edit->tempoSequence.insertTempo (2.0, 90.0);

    for (int blockSize : { 32, 64, 256, 480, 1024 })
    {
        // A new track and recorder for each block size start with no recorded positions and no
        // late messages.
        auto* track = edit->insertNewAudioTrack();
        auto recorder = edit->getPluginCache().createNewPlugin (MidiRecorderPlugin::xmlTypeName, {});
        track->pluginList.insertPlugin (recorder, 0);

        // Each message is injected one block before its own, as a clock running ahead of the render would.
        Renderer::Parameters params;
        params.sampleRate = 48000.0;
        params.blockSize = blockSize;
        params.time = { 0.0, 3.0 };
        size_t next = 0;
        // Queues each note that falls before the block's end plus 20 ms, so none is injected later
        // than just before the block that plays it. The loop stops at the first beat still too far
        // off and continues from there next time, so the beats must be in ascending order.
        params.beforeBlock = [&] (juce::Range<double> block)
        {
            for (; next < beats.size() && edit->tempoSequence.beatsToTime (beats[next]) < block.getEnd() + 0.02; ++next)
                track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 60, 0.8f),
                                              LiveMidiQueue::DueTime { 0.0, beats[next] }, 0);
        };

        juce::AudioBuffer<float> out;
        ASSERT_TRUE (Renderer::renderToBuffer (*edit, params, out).isEmpty());

        std::vector<int> expected;
        // Positions are rounded to the nearest sample. Beat 2.5, for example, is 1 s plus half a
        // beat at 90 BPM, or 1.3333 s, which is sample 64000.
        for (auto beat : beats)
            expected.push_back ((int) std::llround (edit->tempoSequence.beatsToTime (beat) * 48000.0));

        EXPECT_EQ (dynamic_cast<MidiRecorderPlugin*> (recorder.get())->seen, expected) << blockSize << "-sample blocks";
        EXPECT_EQ (track->getNumLateLiveMidiMessages(), 0);
        // Removes the track so that later block sizes render one recorder track only.
        edit->deleteTrack (track);
    }
}

TEST_F (PlaybackGraphTest, OfflineLiveMidiPastItsBeatPlaysAtOnceAndIsCounted)
{
    auto* track = edit->insertNewAudioTrack();
    auto recorder = edit->getPluginCache().createNewPlugin (MidiRecorderPlugin::xmlTypeName, {});
    track->pluginList.insertPlugin (recorder, 0);

    Renderer::Parameters params;
    params.sampleRate = 48000.0;
    params.blockSize = 480;
    params.time = { 0.0, 0.05 };
    // Blocks last 10 ms, so the window around 0.02 s matches the third block alone without
    // comparing doubles for equality.
    params.beforeBlock = [&] (juce::Range<double> block)
    {
        // Before the third block, a note that was due in the first one.
        if (block.getStart() > 0.015 && block.getStart() < 0.025)
            track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 60, 0.8f), LiveMidiQueue::DueTime { 0.0, 0.01 },
                                          0);
    };

    juce::AudioBuffer<float> out;
    ASSERT_TRUE (Renderer::renderToBuffer (*edit, params, out).isEmpty());
    // Beat 0.01 lies 5 ms into the render at 120 BPM, inside the first block. The note arrives too
    // late for that and plays on the first sample of the third block, 2 * 480 = 960.
    EXPECT_EQ (dynamic_cast<MidiRecorderPlugin*> (recorder.get())->seen, std::vector<int> { 960 });
    EXPECT_EQ (track->getNumLateLiveMidiMessages(), 1);
}

TEST_F (PlaybackGraphTest, LiveMidiWaitingForALaterBlockIsDroppedWhenTheTransportStops)
{
    auto* track = edit->insertNewAudioTrack();
    auto recorder = edit->getPluginCache().createNewPlugin (MidiRecorderPlugin::xmlTypeName, {});
    track->pluginList.insertPlugin (recorder, 0);
    auto* rec = dynamic_cast<MidiRecorderPlugin*> (recorder.get());

    // Playing first: the transport's own context (no device here) initialises the plug-ins too.
    auto& transport = edit->getTransport();
    transport.play();
    EditPlaybackContext context (transport);
    context.rebuildGraph (48000.0, 480);
    const auto latencyMs = context.getLiveMidiLatencySamples() / 48.0;

    juce::AudioBuffer<float> out (2, 480);
    float* outs[2] = { out.getWritePointer (0), out.getWritePointer (1) };
    const float* ins[1] = { nullptr };
    double blockStart = 5000.0;
    // Each call moves the device time on by one block, so the due times below can be read as
    // offsets from the first block.
    const auto renderBlock = [&]
    {
        context.renderBlock (outs, 2, ins, 0, 480, blockStart);
        blockStart += 10.0;
    };

    // One note for the second block, one for the fourth.
    track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 60, 0.8f),
                                  LiveMidiQueue::DueTime { blockStart - latencyMs + 12.0, 0.0 }, 0);
    track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 62, 0.8f),
                                  LiveMidiQueue::DueTime { blockStart - latencyMs + 32.0, 0.0 }, 0);

    renderBlock();
    renderBlock();
    // Stops after two blocks, with the first note played and the second still waiting. The two
    // blocks that follow cover the time of the second note, so it would be recorded at sample 1536
    // if it had been kept.
    transport.stop();
    renderBlock();
    renderBlock();

    EXPECT_EQ (rec->seen, std::vector<int> { 480 + 96 });
}

TEST_F (PlaybackGraphTest, ConcurrentInjectionFromTwoThreadsLosesNothing)
{
    auto* track = edit->insertNewAudioTrack();
    auto recorder = edit->getPluginCache().createNewPlugin (MidiRecorderPlugin::xmlTypeName, {});
    track->pluginList.insertPlugin (recorder, 0);
    auto* rec = dynamic_cast<MidiRecorderPlugin*> (recorder.get());
    // Room for more than the 400 expected entries, so recording does not have to reallocate during
    // the render.
    rec->seen.reserve (1000);

    // Both threads push into the same track's queue at once, 200 notes each and without a due
    // time.
    auto inject = [track]
    {
        for (int i = 0; i < 200; ++i)
            track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 60, 0.5f));
    };
    std::thread first (inject), second (inject);
    // Both threads finish before the render starts, so all 400 notes are waiting by then and the
    // count does not depend on scheduling.
    first.join();
    second.join();

    renderEdit (*edit, 0.01);
    EXPECT_EQ (rec->seen.size(), 400u);
}

// Two tracks play into each other. The render has to return with its full length, 0.02 s or 960
// samples; what it sounds like is not checked.
TEST_F (PlaybackGraphTest, RoutingLoopIsCutInsteadOfHanging)
{
    auto* a = addToneTrack (*edit);
    auto* b = edit->insertNewAudioTrack();
    a->getOutput().setOutputToTrack (b);
    b->getOutput().setOutputToTrack (a);

    auto out = renderEdit (*edit, 0.02);
    EXPECT_EQ (out.getNumSamples(), 960);
}

TEST_F (PlaybackGraphTest, StoppingTheTransportEndsTheNotesOfATracksInstrument)
{
    auto* track = edit->insertNewAudioTrack();
    track->pluginList.insertPlugin (edit->getPluginCache().createNewPlugin (FourOscPlugin::xmlTypeName, {}), 0);

    auto& transport = edit->getTransport();
    // The transport must be playing first, as the test then uses the transport's own context
    // instead of making one.
    transport.play();
    auto* context = transport.getCurrentPlaybackContext();
    ASSERT_NE (context, nullptr);
    context->rebuildGraph (48000.0, 480);

    juce::AudioBuffer<float> out (2, 480);
    const float* ins[1] = { nullptr };
    auto renderBlocks = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // Cleared for each block, so after renderBlocks returns the buffer holds the last
            // block alone and the level checks look at that one.
            out.clear();
            float* outs[2] = { out.getWritePointer (0), out.getWritePointer (1) };
            context->renderBlock (outs, 2, ins, 0, 480, -1.0);
        }
    };

    // A note that is never released by its own note-off, held at the synth's sustain.
    track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 60, 0.8f));
    // Twenty blocks are 200 ms, enough for the note to sound clearly before the stop is tested.
    renderBlocks (20);
    ASSERT_GT (out.getMagnitude (0, 0, 480), 0.05f);

    // The synth plays on while stopped (live notes play in stop); its note ends within its release.
    transport.stop();
    // A hundred blocks give the release a full second. The level must then be exactly zero, so a
    // voice that merely became quiet would fail.
    renderBlocks (100);
    EXPECT_EQ (out.getMagnitude (0, 0, 480), 0.0f);
}

TEST_F (PlaybackGraphTest, ATracksMidiHasTheRoomItsPluginsAskFor)
{
    // Holds the capacity a plug-in asks for, where void means that it asks for nothing, and the
    // range allowed for the buffer it gets. The upper limit leaves room for rounding up, to at
    // most double.
    struct Case
    {
        juce::var asked;
        int atLeast, atMost;
    };
    // Requests that are absent, negative or below the default get the default, 20000 is honoured,
    // and a huge one is held to between 65536 and 131072.
    const Case cases[] = {
        { {}, MidiMessageArray::defaultCapacity, MidiMessageArray::defaultCapacity },
        { 100, MidiMessageArray::defaultCapacity, MidiMessageArray::defaultCapacity },
        { 20000, 20000, 40000 },
        { -5, MidiMessageArray::defaultCapacity, MidiMessageArray::defaultCapacity },
        { 1000000000, 65536, 65536 * 2 },
    };

    for (const auto& c : cases)
    {
        auto* track = edit->insertNewAudioTrack();
        auto plugin = edit->getPluginCache().createNewPlugin (MidiRoomProbePlugin::xmlTypeName, {});
        // The request is a property of the plug-in's state and is set before the render that has
        // to respect it.
        if (! c.asked.isVoid())
            plugin->state.setProperty (Plugin::midiOutputCapacityProperty, c.asked, nullptr);
        track->pluginList.insertPlugin (plugin, 0);
        auto* probe = dynamic_cast<MidiRoomProbePlugin*> (plugin.get());

        renderEdit (*edit, 0.02);

        SCOPED_TRACE (c.asked.toString());
        EXPECT_GE (probe->capacity, c.atLeast);
        EXPECT_LE (probe->capacity, c.atMost);
        EXPECT_TRUE (probe->sawTempoMap);
        edit->deleteTrack (track);
    }
}
