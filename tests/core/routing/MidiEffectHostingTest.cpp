/*
 * Checks where the plug-in of a MIDI effect lives as its connections change: on the track of the
 * one instrument it feeds, or on a holding track of its own with a tap that passes its notes on.
 * The first test classifies bare nodes through the resolver alone, without a plug-in loaded. The
 * others load a hosted plug-in, connect and disconnect it, and then look at plug-in lists,
 * rendered pitch or the live MIDI queues. Connecting and unwiring resolve the hosting at once, so
 * each assertion reads the state left by the call just before it.
 */
#include "HostedTestPlugins.h"

#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/MidiTapPlugin.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// A node that only carries the type code it is given. The classification table uses it as a group
// input between an effect and its instruments, where the type and the connection records matter
// and no playback happens.
struct TestGroupTerminal : public CompositionNode
{
    explicit TestGroupTerminal (NodeType::Code code) : CompositionNode (code) {}
    void advance (double) override {}
    void reset() override {}
};

// The node gets only its two flags and no plug-in, which is enough for classification. With both
// flags false it counts as an instrument. The project owns the node, so the returned pointer must
// not outlive the project.
PluginNode* addPluginNode (KalvoProject& project, bool midiEffect, bool effect = false)
{
    auto node = std::make_unique<PluginNode>();
    node->midiEffect = midiEffect;
    node->effect = effect;
    return project.addNode (std::move (node))->asPluginNode();
}

/** A connection record on both nodes, without wiring it. */
void link (CompositionNode* source, int sourcePort, CompositionNode* target, int targetPort)
{
    // Both ends get the same record, so a walk may start from either side and find the same ids
    // and ports.
    source->addOutputConnection ({ source->getId(), target->getId(), sourcePort, targetPort });
    target->addInputConnection ({ source->getId(), target->getId(), sourcePort, targetPort });
}

// Reads the first parameter, whose normalised range 0 to 1 stands for -24 to +24 semitones. A
// value of 31/48 gives 31 - 24 = 7, and rounding absorbs the float error of the division. The node
// must already hold an external plug-in with a created instance.
int transposeOf (PluginNode& node)
{
    auto* parameter =
        dynamic_cast<engine::ExternalPlugin*> (node.getPlugin())->getAudioPluginInstance()->getParameters()[0];
    return juce::roundToInt (parameter->getValue() * 48.0f) - 24;
}

// The inverse of transposeOf: 12 semitones become 36/48 = 0.75. Only -24 to 24 maps into the
// normalised range 0 to 1.
void setTranspose (PluginNode& node, int semitones)
{
    dynamic_cast<engine::ExternalPlugin*> (node.getPlugin())
        ->getAudioPluginInstance()
        ->getParameters()[0]
        ->setValueNotifyingHost ((float) (semitones + 24) / 48.0f);
}
}

// Each case builds a small graph and compares the resolver's verdict. An effect goes onto an
// instrument's track only when its path leads over single connections to exactly one instrument;
// with outputs that lead anywhere else it stands alone, and with no outputs it is unconnected.
TEST (MidiEffectHosting, TheWiringDecidesWhereAMidiEffectPlays)
{
    using H = PluginNode::MidiEffectHosting;

    // One row of the table: a label for the failure message, a builder that fills an empty
    // project, and the verdict expected for the node the builder returns.
    struct Case
    {
        const char* name;
        std::function<PluginNode*(KalvoProject&)> build; // returns the MIDI effect classified
        H expected;
    };

    const Case cases[] = {
        { "no outputs", [] (KalvoProject& p) { return addPluginNode (p, true); }, PluginNode::Unconnected },
        { "one instrument",
          [] (KalvoProject& p)
          {
              auto* fx = addPluginNode (p, true);
              link (fx, 0, addPluginNode (p, false), 0);
              return fx;
          },
          PluginNode::OnInstrumentTrack },
        { "two instruments",
          [] (KalvoProject& p)
          {
              auto* fx = addPluginNode (p, true);
              link (fx, 0, addPluginNode (p, false), 0);
              // With two targets no single instrument track can serve both, so the effect has to
              // stay on its own.
              link (fx, 0, addPluginNode (p, false), 0);
              return fx;
          },
          PluginNode::Standalone },
        { "two connections into one instrument",
          [] (KalvoProject& p)
          {
              auto* fx = addPluginNode (p, true);
              auto* synth = addPluginNode (p, false);
              link (fx, 0, synth, 0);
              // Connections are counted, not distinct targets: a second cable to another port of
              // the same synth is enough to make the effect standalone.
              link (fx, 0, synth, 1);
              return fx;
          },
          PluginNode::Standalone },
        { "through port 2 of a group input to one instrument",
          [] (KalvoProject& p)
          {
              auto* fx = addPluginNode (p, true);
              auto* group = p.addNode (std::make_unique<TestGroupTerminal> (NodeType::groupInput));
              // What enters a group terminal on port 2 leaves on port 2, so only that port's
              // instrument counts. If ports were ignored, the walk would find two instruments here
              // and answer Standalone.
              link (fx, 0, group, 2);
              link (group, 2, addPluginNode (p, false), 0);
              link (group, 1, addPluginNode (p, false), 0); // another port leads elsewhere
              return fx;
          },
          PluginNode::OnInstrumentTrack },
        { "into a MIDI effect that feeds one instrument",
          [] (KalvoProject& p)
          {
              auto* a = addPluginNode (p, true);
              auto* b = addPluginNode (p, true);
              // The verdict follows the chain: a reaches the instrument only through b, yet it is
              // hosted on the instrument's track as well.
              link (a, 0, b, 0);
              link (b, 0, addPluginNode (p, false), 0);
              return a;
          },
          PluginNode::OnInstrumentTrack },
        { "into an unconnected MIDI effect",
          [] (KalvoProject& p)
          {
              auto* a = addPluginNode (p, true);
              // The first effect does have an output, so it is not Unconnected, but the chain ends
              // before it reaches an instrument.
              link (a, 0, addPluginNode (p, true), 0);
              return a;
          },
          PluginNode::Standalone },
        { "a loop of two MIDI effects",
          [] (KalvoProject& p)
          {
              auto* a = addPluginNode (p, true);
              auto* b = addPluginNode (p, true);
              // The walk must end although each effect leads back to the other. It finds no
              // instrument, so the result is Standalone.
              link (a, 0, b, 0);
              link (b, 0, a, 0);
              return a;
          },
          PluginNode::Standalone },
        { "into an audio effect",
          [] (KalvoProject& p)
          {
              auto* fx = addPluginNode (p, true);
              // The third argument marks the target as an audio effect, which does not count as an
              // instrument even though it is a plug-in node.
              link (fx, 0, addPluginNode (p, false, true), 0);
              return fx;
          },
          PluginNode::Standalone },
    };

    // Every case starts with a fresh project, so no nodes or connections carry over from the case
    // before.
    for (const auto& c : cases)
    {
        ManualClockProject p;
        auto* fx = c.build (*p.project);
        EXPECT_EQ (p.project->getMidiEffectHost().resolveMidiEffectHosting (fx), c.expected) << c.name;
    }
}

// Follows one plug-in instance from its holding track to the synth's track and back. A parameter
// set beforehand shows that the instance is moved with its state, not created again.
TEST (MidiEffectHosting, AMovedPluginKeepsItsStateOnTheWayToTheInstrumentAndBack)
{
    HostingProject p;
    ASSERT_TRUE (p.midiFxKnown) << KALVO_TEST_MIDIFX_VST3;
    auto& project = *p.project;

    auto* fx = project.loadMidiEffectAsNode (midiFxPluginName, "VST3")->asPluginNode();
    ASSERT_NE (fx, nullptr);
    ASSERT_TRUE (fx->midiEffect);
    // Remembered before anything is connected, because the effect must come back to this very
    // track at the end.
    auto* holding = dynamic_cast<engine::AudioTrack*> (fx->holdingTrack);
    ASSERT_NE (holding, nullptr);
    EXPECT_EQ (holding->getName(), juce::String (midiFxPluginName) + " [MIDI FX]");
    // The counted reference keeps the plug-in alive during the moves, so the pointer comparisons
    // below cannot match a new object at a reused address.
    engine::Plugin::Ptr plugin (fx->getPlugin());
    setTranspose (*fx, 7);

    auto* synth = loadPlainQuadrel (project);
    project.connectNodes (fx, 0, synth, 0);

    EXPECT_EQ (fx->midiEffectHosting, PluginNode::OnInstrumentTrack);
    EXPECT_EQ (fx->getTrack(), synth->getTrack());
    EXPECT_EQ (fx->hostInstrumentNodeId, synth->getId());
    auto& list = synth->getTrack()->pluginList;
    const auto at = list.indexOf (plugin.get());
    // A missing plug-in gives -1, which would make the two neighbour lookups below read the wrong
    // slots, so the test stops here in that case.
    ASSERT_GE (at, 0);
    EXPECT_NE (dynamic_cast<MidiTapPlugin*> (list[at + 1]), nullptr) << "its tap right behind it";
    EXPECT_EQ (list[at + 2], synth->getPlugin()) << "and then the instrument";
    EXPECT_EQ (fx->getPlugin(), plugin.get()) << "the same plug-in moved";
    EXPECT_EQ (transposeOf (*fx), 7);
    // The holding track is silenced by its volume of -100 dB and not by muting, so both are
    // checked.
    EXPECT_FALSE (holding->isMuted());
    EXPECT_NEAR (holding->getVolumePlugin()->getVolumeDb(), -100.0f, 0.01f) << "the holding track stays, silent";

    // The argument order differs from connectNodes: source and target come first, then the source
    // port and the target port.
    project.unwireConnection (fx, synth, 0, 0);

    EXPECT_EQ (fx->midiEffectHosting, PluginNode::Unconnected);
    EXPECT_EQ (fx->getTrack(), holding);
    EXPECT_TRUE (fx->hostInstrumentNodeId.isNull());
    EXPECT_EQ (holding->pluginList.indexOf (plugin.get()), 0);
    EXPECT_FALSE (synth->getTrack()->pluginList.contains (plugin.get()));
    EXPECT_EQ (transposeOf (*fx), 7);
}

// Plays a note through the effect while it sits on the synth's track and measures the pitch that
// comes out, which proves that the effect processes the note before the instrument does.
TEST (MidiEffectHosting, OnItsInstrumentsTrackTheEffectPlaysTheNotesOnTheirWay)
{
    HostingProject p;
    ASSERT_TRUE (p.midiFxKnown);
    auto& project = *p.project;
    auto* fx = project.loadMidiEffectAsNode (midiFxPluginName, "VST3")->asPluginNode();
    setTranspose (*fx, 12);
    auto* synth = loadPlainQuadrel (project);
    // A sine has no overtones, so the strongest frequency in the render is the pitch of the note.
    dynamic_cast<engine::FourOscPlugin*> (synth->getPlugin())->oscParams[0]->waveShapeValue =
        engine::PolyBlepOscillator::sine;
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    project.connectNodes (synth, 0, mixer, 0);
    project.connectNodes (fx, 0, synth, 0);

    NoteEvent a4;
    a4.note.pitch = 57; // 220 Hz, played an octave up
    const auto out = renderProject (p, 1.0,
                                    [&, started = false] (double) mutable
                                    {
                                        // The flag lives in the lambda and is false on the first
                                        // call only, so the note is sent once. No note-off
                                        // follows, which keeps it sounding to the end of the
                                        // render.
                                        if (! std::exchange (started, true))
                                            project.getNoteRouter().routeNoteEvent (fx, a4, -1, 0);
                                    });

    // The second half of a one second render at 48 kHz, which leaves out the start of the note.
    // Pitch 57 plus 12 is 69, or 440 Hz; the search from 100 to 1000 Hz also covers 220 Hz, so a
    // missing transposition would be found.
    const auto from = 24000, num = 24000;
    EXPECT_NEAR (engine::audiotest::dominantFrequency (out.getReadPointer (0, from), num, 48000.0, 100.0, 1000.0),
                 440.0, 2.0);
}

// With two synths the effect plays on its holding track, and the tap there has to bring its output
// back and hand it to both of them.
TEST (MidiEffectHosting, OnItsOwnTrackTheEffectsNotesComeBackThroughItsTapToEveryTarget)
{
    HostingProject p;
    ASSERT_TRUE (p.midiFxKnown);
    auto& project = *p.project;
    auto* fx = project.loadMidiEffectAsNode (midiFxPluginName, "VST3")->asPluginNode();
    setTranspose (*fx, 12);
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    PluginNode* synths[2] {};

    for (int i = 0; i < 2; ++i)
    {
        synths[i] = loadPlainQuadrel (project);
        dynamic_cast<engine::FourOscPlugin*> (synths[i]->getPlugin())->oscParams[0]->waveShapeValue =
            engine::PolyBlepOscillator::sine;
        project.connectNodes (synths[i], 0, mixer, i);
        // The first pass puts the effect on the first synth's track; the second connection makes
        // it standalone again, so the loop itself also causes a move back.
        project.connectNodes (fx, 0, synths[i], 0);
    }

    ASSERT_EQ (fx->midiEffectHosting, PluginNode::Standalone);
    ASSERT_NE (project.getMidiTaps().findTap (fx->getId()), nullptr);

    NoteEvent a3;
    a3.note.pitch = 57; // 220 Hz, played an octave up by both synths
    const auto out = renderProject (p, 1.0,
                                    [&, started = false] (double) mutable
                                    {
                                        if (! std::exchange (started, true))
                                            fx->receiveNoteEvent (a3); // as the router delivers it
                                    });

    const auto from = 24000, num = 24000;
    EXPECT_NEAR (engine::audiotest::dominantFrequency (out.getReadPointer (0, from), num, 48000.0, 100.0, 1000.0),
                 440.0, 2.0);
    // The pitch check finds only the strongest tone. This one rules out that the original note
    // sounds quietly beside the transposed one.
    EXPECT_LT (engine::audiotest::toneAmplitude (out.getReadPointer (0, from), num, 220.0, 48000.0), 0.001)
        << "the untransposed note does not reach the synths";
    // Both synths play the same pitch into one mix, so the audio cannot tell one synth from two.
    // The activity counts show that each was reached.
    EXPECT_GT (synths[0]->getActivityCount(), 0);
    EXPECT_GT (synths[1]->getActivityCount(), 0);
}

namespace
{
/** The channels of the All Notes Off messages waiting on a track, emptying its live queue. */
std::vector<int> takeAllNotesOffChannels (engine::Track* track)
{
    std::vector<int> channels;

    // Taking the messages empties the queue, so a later call on the same track sees only what
    // arrived in between. The channels stay in queue order and other messages are dropped.
    for (const auto& m : takeLiveMidi (dynamic_cast<engine::AudioTrack&> (*track)))
        if (m.isAllNotesOff())
            channels.push_back (m.getChannel());

    return channels;
}
} // namespace

// Counts the All Notes Off messages on three tracks after each step. Every check drains the
// queues, so the next step starts from empty ones.
TEST (MidiEffectHosting, EveryChangeOfHomeSendsAllNotesOffToTheEffectAndItsTargets)
{
    HostingProject p;
    ASSERT_TRUE (p.midiFxKnown);
    auto& project = *p.project;
    auto* fx = project.loadMidiEffectAsNode (midiFxPluginName, "VST3")->asPluginNode();
    auto* synth = loadPlainQuadrel (project);
    auto* other = loadPlainQuadrel (project);
    // One full burst, channels 1 to 16 in ascending order, which is also the order expected in the
    // queue.
    std::vector<int> allChannels (16);
    std::iota (allChannels.begin(), allChannels.end(), 1);

    // Empties whatever loading has left in the queues, so that the counts below belong to the
    // connections alone.
    for (auto* t : std::initializer_list<engine::Track*> { fx->holdingTrack, synth->getTrack(), other->getTrack() })
        takeAllNotesOffChannels (t);

    // The burst goes out before the move, where the notes were started.
    project.connectNodes (fx, 0, synth, 0);
    ASSERT_EQ (fx->midiEffectHosting, PluginNode::OnInstrumentTrack);
    EXPECT_EQ (takeAllNotesOffChannels (fx->holdingTrack), allChannels);
    EXPECT_EQ (takeAllNotesOffChannels (synth->getTrack()), allChannels);
    EXPECT_TRUE (takeAllNotesOffChannels (other->getTrack()).empty());

    // A second target sends it back to the holding track: the effect (still on the
    // instrument's track) and both targets hear it.
    project.connectNodes (fx, 0, other, 0);
    ASSERT_EQ (fx->midiEffectHosting, PluginNode::Standalone);
    EXPECT_TRUE (takeAllNotesOffChannels (fx->holdingTrack).empty());
    // Two bursts of 16 channels share this queue, one for the effect that is still hosted here and
    // one for the synth, which makes 32 messages.
    EXPECT_EQ (takeAllNotesOffChannels (synth->getTrack()).size(), 32u) << "for the effect and the instrument";
    EXPECT_EQ (takeAllNotesOffChannels (other->getTrack()), allChannels);

    // Resolving again without a change sends nothing.
    project.getMidiEffectHost().resolveAllMidiEffectHosting();
    for (auto* t : std::initializer_list<engine::Track*> { fx->holdingTrack, synth->getTrack(), other->getTrack() })
        EXPECT_TRUE (takeAllNotesOffChannels (t).empty());
}

// The audible side of the bursts: a note that never gets a note-off is held while its effect moves
// away, and it must still fall silent.
TEST (MidiEffectHosting, NoNoteIsLeftSoundingAfterAMove)
{
    HostingProject p;
    ASSERT_TRUE (p.midiFxKnown);
    auto& project = *p.project;
    auto* fx = project.loadMidiEffectAsNode (midiFxPluginName, "VST3")->asPluginNode();
    auto* synth = loadPlainQuadrel (project);
    auto* other = loadPlainQuadrel (project);
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    project.connectNodes (synth, 0, mixer, 0);
    project.connectNodes (fx, 0, synth, 0);
    ASSERT_EQ (fx->midiEffectHosting, PluginNode::OnInstrumentTrack);

    NoteEvent note;
    note.note.pitch = 60;
    // Counts the render callbacks: the first starts the note and the 50th makes the connection, so
    // the move happens in the middle of the render.
    int block = 0;

    // A note starts through the effect on the instrument's track; then a second
    // target sends the effect to its holding track before any note-off.
    const auto out = renderProject (p, 2.0,
                                    [&] (double)
                                    {
                                        if (++block == 1)
                                            project.getNoteRouter().routeNoteEvent (fx, note, -1, 0);
                                        else if (block == 50)
                                            project.connectNodes (fx, 0, other, 0);
                                    });

    EXPECT_EQ (fx->midiEffectHosting, PluginNode::Standalone);
    // The early window proves there was a note to stop, without which the silence check could pass
    // on an empty render. The late window starts at 1.5 s to leave the synth time to fade after
    // the move.
    EXPECT_GT (peakBetween (out, 0.2, 0.45), 0.01f) << "the note sounded";
    EXPECT_LT (peakBetween (out, 1.5, 2.0), 0.0001f) << "and stopped after the move";
}
