/*
 * Checks ProjectPanic::silence at two levels. PanicRig runs it inside a real render, where a held
 * note must be heard before the panic and be gone after it, both in the audio and at a fake MIDI
 * device. The later tests call it on a CountingTransport and a ListGraph, which show what sound
 * cannot: how often the transport is stopped, which nodes are reset, whether the graph lock is
 * held meanwhile and what is sent to a device directly.
 */
#include "core/project/ProjectPanic.h"
#include "support/CountingTransport.h"
#include "support/FakeMidiDevices.h"
#include "support/MidiTestHelpers.h"
#include "support/ProjectTestHelpers.h"

#include "composition/io/MidiOutputNode.h"
#include "composition/nodes/NodeGraph.h"
#include "composition/plugins/MixerNode.h"
#include "core/host/KalvoEngine.h"
#include "engine/Renderer.h"

#include <gtest/gtest.h>

#include <thread>

namespace kalvo
{
namespace
{

/** A held note on a synth that feeds the Mixer and on a MIDI Output node's device. */
struct PanicRig
{
    PanicRig()
    {
        KalvoEngine::registerBuiltInPluginTypes (*p.engine);
        devices.addOutput ("out-a");
        synth = test::loadPlainQuadrel (project);
        auto* mixer = project.addNode (std::make_unique<MixerNode>());
        project.connectNodes (synth, 0, mixer, 0);
        output = dynamic_cast<MidiOutputNode*> (project.addNode (std::make_unique<MidiOutputNode>()));
        output->setDeviceIdentifier ("out-a");
    }

    // Starts two notes and sends no note-off for either, so that only a panic can end them: 57
    // goes to the synth through the wiring, 60 straight to the MIDI output.
    void holdNotes()
    {
        project.getIoNodeWiring().sendMidiToNode (synth, juce::MidiMessage::noteOn (1, 57, 1.0f), 0);

        NoteEvent event;
        event.note.pitch = 60;
        event.note.velocity = 1.0f;
        event.note.channel = 1;
        event.isNoteOn = true;
        // The panic test below expects this same lock to be held while MIDI outputs are reset.
        const juce::ScopedLock sl (project.getGraphLock());
        output->receiveNoteEvent (event);
    }

    /** Renders the edit; the transport runs when it was started, and at the panic
        time the panic goes off between two blocks. */
    juce::AudioBuffer<float> renderWithPanicAt (double seconds, double panicSeconds)
    {
        constexpr double sampleRate = 48000.0;
        engine::Renderer::Parameters params;
        params.sampleRate = sampleRate;
        // 480 samples at 48 kHz make blocks of 10 ms, so the panic comes at most one block after
        // the time asked for.
        params.blockSize = 480;
        params.time = { 0.0, seconds };
        params.beforeBlock = [&] (juce::Range<double> block)
        {
            // The clock moves only through this call. Once the panic has stopped the transport,
            // the condition turns false and the clock stands still for the rest of the render.
            if (project.isPlaying())
                project.advanceClockForRender (block.getEnd());

            // The flag lets the panic go off once, at the first block that starts at or after its
            // time. A time beyond the end of the render means no panic.
            if (! panicked && block.getStart() >= panicSeconds)
            {
                panicked = true;
                // The project serves as both the transport and the node graph here; no extra
                // device is passed.
                ProjectPanic::silence (project, project, nullptr);
            }
        };

        juce::AudioBuffer<float> result;
        const auto error = engine::Renderer::renderToBuffer (*project.getEdit(), params, result);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE (error.isEmpty()) << error;
        return result;
    }

    // Declared before the project, so the devices are there first and are destroyed last. The
    // project reference below is likewise bound to p, which has to precede it.
    test::FakeMidiDevices devices;
    test::ManualClockProject p;
    KalvoProject& project = *p.project;
    PluginNode* synth = nullptr;
    MidiOutputNode* output = nullptr;
    bool panicked = false;
};

TEST (ProjectPanic, SilencesInstrumentsAndMidiOutputsStoppedOrPlaying)
{
    for (const auto playing : { false, true })
    {
        PanicRig rig;
        ASSERT_NE (rig.synth, nullptr);

        if (playing)
            rig.project.startPlayback();

        rig.holdNotes();
        // Drops the note-on that was just sent, so what the device lists afterwards comes from the
        // render and the panic.
        rig.devices.clearSent();
        const auto audio = rig.renderWithPanicAt (1.2, 0.4);

        // The first window ends where the panic falls, at 0.4 s. The second starts at 0.9 s, which
        // leaves half a second for the release to die away.
        EXPECT_GT (test::peakBetween (audio, 0.1, 0.4), 0.01f) << "the held note sounds first; playing " << playing;
        EXPECT_LT (test::peakBetween (audio, 0.9, 1.2), 1.0e-4f)
            << "and is silent after the panic; playing " << playing;
        EXPECT_TRUE (rig.devices.describeSentTo ("out-a").contains ("off 1 60")) << "playing " << playing;
        EXPECT_FALSE (rig.project.isPlaying());
    }
}

// The counterpart to the test above: a panic time of 10 s lies past the 1.2 s render and never
// comes. The note still sounding at the end shows that the silence there is due to the panic and
// not to a note that fades by itself.
TEST (ProjectPanic, WithoutPanicTheHeldNoteGoesOn)
{
    PanicRig rig;
    ASSERT_NE (rig.synth, nullptr);
    rig.holdNotes();
    rig.devices.clearSent();
    const auto audio = rig.renderWithPanicAt (1.2, 10.0);

    EXPECT_GT (test::peakBetween (audio, 0.9, 1.2), 0.01f);
    EXPECT_FALSE (rig.devices.describeSentTo ("out-a").contains ("off 1 60"));
}

using test::CountingTransport;

// A graph that is just a lock and a list of nodes it owns. It reports no Mixer, so the panic has
// to manage without one.
struct ListGraph : public NodeGraph
{
    juce::CriticalSection& getGraphLock() noexcept override { return lock; }
    int getGraphVersion() const noexcept override { return 1; }
    const std::vector<std::unique_ptr<CompositionNode>>& getNodes() const override { return nodes; }
    CompositionNode* findNode (const juce::Uuid&) const override { return nullptr; }
    MixerNode* findMixerNode() const override { return nullptr; }
    void markChanged() override {}

    juce::CriticalSection lock;
    std::vector<std::unique_ptr<CompositionNode>> nodes;
};

/** Counts its resets, and whether the clock thread could have ticked during one. */
template <typename Node>
struct WatchedNode : public Node
{
    explicit WatchedNode (juce::CriticalSection& l) : lock (l) {}

    void reset() override
    {
        ++resets;
        // The attempt needs a thread of its own: juce::CriticalSection is re-entrant, so tryEnter
        // on the calling thread would succeed even while that thread holds the lock. Joining
        // before going on makes lockedOut readable without a race.
        std::thread other (
            [this]
            {
                if (lock.tryEnter())
                {
                    lockedOut = false;
                    lock.exit();
                }
            });
        other.join();
        Node::reset();
    }

    juce::CriticalSection& lock;
    int resets = 0;
    // Starts as true and is cleared by a successful attempt, so it means something only together
    // with a reset count above 0.
    bool lockedOut = true;
};

struct PlainNode : public CompositionNode
{
    PlainNode() : CompositionNode (0) {}
    void advance (double) override {}
    void reset() override {}
};

TEST (ProjectPanic, StopsOnlyARunningTransportAndResetsEveryMidiOutputUnderTheGraphLock)
{
    for (const auto playing : { false, true })
    {
        CountingTransport transport;
        transport.playing = playing;
        ListGraph graph;
        std::vector<WatchedNode<MidiOutputNode>*> outputs;
        // The graph takes ownership on the next line; the raw pointer stays for reading the
        // counters while the graph lives.
        auto* other = new WatchedNode<PlainNode> (graph.lock);
        graph.nodes.emplace_back (other);

        for (int i = 0; i < 3; ++i)
        {
            outputs.push_back (new WatchedNode<MidiOutputNode> (graph.lock));
            graph.nodes.emplace_back (outputs.back());
        }

        ProjectPanic::silence (transport, graph, nullptr);

        EXPECT_EQ (transport.stops, playing ? 1 : 0) << "a stopped transport is left as it stands";
        EXPECT_FALSE (transport.playing);

        for (auto* output : outputs)
        {
            EXPECT_EQ (output->resets, 1) << "every MIDI output, not the first only; playing " << playing;
            EXPECT_TRUE (output->lockedOut) << "no clock tick between the resets";
        }

        EXPECT_EQ (other->resets, 0) << "nodes that hold no sounding notes keep their state";
    }
}

TEST (ProjectPanic, SendsAllNotesOffThenAllSoundOffOnEveryChannelOfTheDevice)
{
    test::FakeMidiDevices devices;
    devices.addOutput ("main-out");
    auto device = engine::MidiDeviceBackend::getCurrent().openOutput ("main-out");
    ASSERT_NE (device, nullptr);
    CountingTransport transport;
    ListGraph graph;

    ProjectPanic::silence (transport, graph, device.get());

    juce::StringArray expected;
    // The order is by channel: "cc 1 123 0", "cc 1 120 0", then channel 2, 32 messages in all.
    // Controller 123 is All Notes Off and 120 All Sound Off. Comparing the whole list also rules
    // out any further message.
    for (int channel = 1; channel <= 16; ++channel)
        expected.addArray ({ "cc " + juce::String (channel) + " 123 0", "cc " + juce::String (channel) + " 120 0" });
    EXPECT_EQ (devices.describeSentTo ("main-out"), expected);
}

} // namespace
} // namespace kalvo
