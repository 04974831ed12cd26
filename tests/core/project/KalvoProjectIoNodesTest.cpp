/*
 * Drives a project's MIDI, OSC and audio input and output nodes against fake devices and checks
 * what leaves them. The MIDI tests build a small graph, clear what the setup sent, step a manual
 * clock and compare the messages recorded for each device as text. The audio tests look at the
 * track behind an input node: whether it is muted, which device it is bound to, and whether a tone
 * on the card's first input is heard. Devices and engines have to outlive the project that uses
 * them, which fixes the order of members and teardown here.
 */
#include "support/FakeAudioDevice.h"
#include "support/InputToneRender.h"
#include "support/FakeMidiDevices.h"
#include "support/ProjectTestHelpers.h"

#include "composition/io/AudioInputNode.h"
#include "composition/nodes/GroupInputNode.h"
#include "composition/io/MidiCCOutNode.h"
#include "composition/io/MidiInputNode.h"
#include "composition/io/MidiOutputNode.h"
#include "composition/io/MidiSplitterNode.h"
#include "composition/plugins/MixerNode.h"
#include "composition/io/OscInputNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "audio/MonoDuplicatorPlugin.h"
#include "base/Logger.h"
#include "core/control/OscService.h"
#include "core/host/KalvoEngine.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

// Each pair is a start in beats and a MIDI channel; pitch and length are shared by the whole
// pattern.
std::unique_ptr<Pattern> makePattern (std::initializer_list<std::pair<double, int>> startsAndChannels, int pitch = 60,
                                      double duration = 0.25)
{
    auto pattern = std::make_unique<Pattern>();
    // Drops whatever notes a new pattern may begin with, so that the expected messages come from
    // the list alone.
    pattern->clearNotes();

    for (const auto& [start, channel] : startsAndChannels)
    {
        Note note;
        note.start = start;
        note.duration = duration;
        note.pitch = pitch;
        note.velocity = 1.0f;
        note.channel = channel;
        pattern->addNote (note);
    }

    return pattern;
}

/** A manual-clock project whose fake MIDI devices stamp sends with the clock's milliseconds. */
struct MidiProject
{
    MidiProject()
    {
        for (const auto* id : { "out-a", "out-b" })
            devices.addOutput (id);

        // The capture copies the pointer, not the time, so each send is stamped with the clock's
        // value at that moment.
        devices.setClock ([now = p.nowMs] { return (double) now->load(); });
    }

    MidiOutputNode* addOutput (const juce::String& device)
    {
        auto* node = dynamic_cast<MidiOutputNode*> (project.addNode (std::make_unique<MidiOutputNode>()));
        node->setDeviceIdentifier (device);
        return node;
    }

    /** Starts playing; what the nodes' resets sent at the start is forgotten. */
    void start()
    {
        project.startPlayback();
        devices.clearSent();
    }

    /** Plays for the given milliseconds in 1 ms steps. */
    void playFor (int ms)
    {
        // Small steps keep the stamps within about a millisecond of when an event is due; one big
        // jump would give everything in it the same time.
        for (int i = 0; i < ms; ++i)
            p.advanceMs (1);
    }

    test::FakeMidiDevices devices; // before the project: its nodes hold devices of it
    ManualClockProject p;
    KalvoProject& project = *p.project;
};

TEST (KalvoProjectMidiOutput, PatternNotesLeaveAtTheirTimes)
{
    MidiProject m;
    auto* pattern = m.project.addNode (makePattern ({ { 1.0, 1 }, { 3.0, 1 } }));
    auto* out = m.addOutput ("out-a");
    m.project.connectNodes (pattern, 0, out, 0);

    // Read before the start, since beat 0 falls on this time and the stamps are compared relative
    // to it.
    const auto startMs = (double) m.p.nowMs->load();
    m.start();
    // 2100 ms is 4.2 beats at 120 BPM, past the last note-off at beat 3.25.
    m.playFor (2100);

    // 120 BPM: beats 1, 1.25, 3 and 3.25 fall at 500, 625, 1500 and 1625 ms.
    const auto sent = m.devices.sentTo ("out-a");
    ASSERT_EQ (sent.size(), 4u);
    const double expectedMs[] = { 500.0, 625.0, 1500.0, 1625.0 };

    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (sent[i].atMs - startMs, expectedMs[i], 1.0) << test::describe (sent[i].message);

    // The pattern's full velocity of 1.0 goes out as 127.
    EXPECT_EQ (test::describe (sent[0].message), "on 1 60 127");
    EXPECT_EQ (test::describe (sent[1].message), "off 1 60");
}

TEST (KalvoProjectMidiOutput, ClockTicksTwentyFourTimesABeatAndFollowsTheTempo)
{
    MidiProject m;
    auto* out = m.addOutput ("out-a");
    out->setSendClock (true);
    auto* second = m.addOutput ("out-a"); // the same device: only the first clocks it
    second->setSendClock (true);
    // Forgets what choosing devices and switching the clock on may have sent, so that the first
    // message recorded is the Start.
    m.devices.clearSent();

    m.start();
    m.playFor (1000);
    m.project.setTempo (60.0);
    m.playFor (1000);
    m.project.stopPlayback();

    const auto sent = m.devices.sentTo ("out-a");
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (test::describe (sent.front().message), "start");

    int clocksInFirstSecond = 0, clocksInSecondSecond = 0;
    const auto startMs = sent.front().atMs;

    // The tempo changes 1000 ms after the start, so that is where the clocks are split: 2 beats of
    // 24 before it, 1 beat of 24 after. A clock due right on the boundary may land on either side,
    // hence the tolerance of 1.
    for (const auto& s : sent)
        if (s.message.isMidiClock())
            ++(s.atMs - startMs < 1000.0 ? clocksInFirstSecond : clocksInSecondSecond);

    EXPECT_NEAR (clocksInFirstSecond, 48, 1); // 2 beats at 120 BPM
    EXPECT_NEAR (clocksInSecondSecond, 24, 1); // 1 beat at 60 BPM

    // What is left without the clocks shows that two outputs on one device still send a single
    // Start and Stop, while each of them sends its own all-notes-off (controller 123).
    juce::StringArray tail;

    for (const auto& s : sent)
        if (! s.message.isMidiClock())
            tail.add (test::describe (s.message));

    // One Start, one Stop; the nodes' resets then silence their channel.
    EXPECT_EQ (tail.joinIntoString (","), "start,stop,cc 1 123 0,cc 1 123 0");
}

TEST (KalvoProjectMidiOutput, ClockFollowsOutputsAddedAndRemovedWhilePlaying)
{
    MidiProject m;
    auto* first = m.addOutput ("out-a");
    first->setSendClock (true);
    m.start();
    m.playFor (500);

    // Counts since the last clearSent, so each stretch of 500 ms has to clear first.
    const auto clocksSentTo = [&m] (const char* device)
    {
        int clocks = 0;

        for (const auto& s : m.devices.sentTo (device))
            clocks += s.message.isMidiClock() ? 1 : 0;

        return clocks;
    };

    // Added while playing: one clocks a device of its own, the other waits behind the first.
    m.addOutput ("out-b")->setSendClock (true);
    m.addOutput ("out-a")->setSendClock (true);
    m.devices.clearSent();
    m.playFor (500);
    // A beat at 120 BPM; a clock that joins resumes at the next sixteenth, 6 clocks on.
    constexpr int beatClocks = 24, joinedClocks = beatClocks - 5;
    // The output joins on a beat and waits for clock 6, so of clocks 1 to 24 it sends 6 to 24,
    // which is 19.
    EXPECT_NEAR (clocksSentTo ("out-b"), joinedClocks, 1);
    EXPECT_NEAR (clocksSentTo ("out-a"), beatClocks, 1);

    // The first goes: the one behind it takes its device's clock over.
    m.project.removeNode (first);
    m.devices.clearSent();
    m.playFor (500);
    // The roles are now swapped: the output that takes over on "out-a" resumes at a sixteenth and
    // sends 19, while "out-b" runs through the whole beat.
    EXPECT_NEAR (clocksSentTo ("out-a"), joinedClocks, 1);
    EXPECT_NEAR (clocksSentTo ("out-b"), beatClocks, 1);
}

TEST (KalvoProjectMidiOutput, StoppingAndRemovingSilenceWhatSounds)
{
    MidiProject m;
    // The note lasts 3 beats, or 1500 ms, so it still sounds when the transport stops or the node
    // goes after 100 ms.
    auto* pattern = m.project.addNode (makePattern ({ { 0.0, 1 } }, 60, 3.0));
    auto* out = m.addOutput ("out-a");
    m.project.connectNodes (pattern, 0, out, 0);

    m.start();
    m.playFor (100);
    ASSERT_EQ (m.devices.describeSentTo ("out-a").joinIntoString (","), "on 1 60 127");

    m.project.stopPlayback(); // the panic of the transport: every node resets
    // Nothing was cleared since the note began, so the note-on is still at the front of the list.
    EXPECT_EQ (m.devices.describeSentTo ("out-a").joinIntoString (","), "on 1 60 127,off 1 60,cc 1 123 0");

    m.start();
    m.playFor (100);
    // Clears the second note-on, so that what follows comes from the removal alone.
    m.devices.clearSent();
    m.project.removeNode (out);
    EXPECT_EQ (m.devices.describeSentTo ("out-a").joinIntoString (","), "off 1 60,cc 1 123 0");
    // Removing the node also has to let go of its device, exactly once.
    EXPECT_EQ (m.devices.closesOf ("out-a"), 1);
}

TEST (KalvoProjectMidiOutput, ASplitterSendsEachChannelThroughItsPort)
{
    MidiProject m;
    // Three notes at the same beat, differing in channel alone, so the port each one takes depends
    // on nothing else.
    auto* pattern = m.project.addNode (makePattern ({ { 0.5, 1 }, { 0.5, 2 }, { 0.5, 3 } }));
    auto* splitter = dynamic_cast<MidiSplitterNode*> (m.project.addNode (std::make_unique<MidiSplitterNode>()));
    auto* a = m.addOutput ("out-a");
    auto* b = m.addOutput ("out-b");
    // At channel 0 an output leaves a message's own channel alone, as the "on 2" expected from
    // "out-b" shows.
    a->setMidiChannel (0);
    b->setMidiChannel (0);
    m.devices.clearSent();

    m.project.connectNodes (pattern, 0, splitter, 0);
    m.project.connectNodes (splitter, 0, a, 0); // channel 1
    m.project.connectNodes (splitter, 1, b, 0); // channel 2
    // Port numbers count from 0, so channel 3 would leave by port 2. That port has no cable, and
    // its note must reach neither device.
    m.project.connectNodes (splitter, 5, b, 0); // channel 6, beyond the four ports in use

    m.start();
    // 400 ms is 0.8 beats, enough for a note from beat 0.5 to 0.75 to start and end.
    m.playFor (400);

    EXPECT_EQ (m.devices.describeSentTo ("out-a").joinIntoString (","), "on 1 60 127,off 1 60");
    EXPECT_EQ (m.devices.describeSentTo ("out-b").joinIntoString (","), "on 2 60 127,off 2 60");
    // Three notes with an on and an off each: the one on channel 3 counts as activity although it
    // reaches no output.
    EXPECT_EQ (splitter->getActivityCount(), 6);

    // Raw MIDI takes the same ports; system messages go nowhere.
    m.devices.clearSent();
    m.project.getIoNodeWiring().sendMidiToNode (splitter, juce::MidiMessage::controllerEvent (2, 7, 90), 0);
    // A Start message carries no channel, so there is no port to pick for it.
    m.project.getIoNodeWiring().sendMidiToNode (splitter, juce::MidiMessage::midiStart(), 0);
    EXPECT_TRUE (m.devices.describeSentTo ("out-a").isEmpty());
    EXPECT_EQ (m.devices.describeSentTo ("out-b").joinIntoString (","), "cc 2 7 90");
}

TEST (KalvoProjectMidiOutput, NotesPassThroughGroupTerminals)
{
    MidiProject m;
    auto* pattern = m.project.addNode (makePattern ({ { 0.5, 1 } }));
    // The terminal sits between pattern and output, and both the note-on and the note-off have to
    // make it through.
    auto* groupIn = m.project.addNode (std::make_unique<GroupInputNode>());
    auto* out = m.addOutput ("out-a");
    m.devices.clearSent();
    m.project.connectNodes (pattern, 0, groupIn, 0);
    m.project.connectNodes (groupIn, 0, out, 0);

    m.start();
    m.playFor (400);
    EXPECT_EQ (m.devices.describeSentTo ("out-a").joinIntoString (","), "on 1 60 127,off 1 60");
}

TEST (KalvoProjectMidiOutput, ACCOutputFeedsItsTargetsOnTheClock)
{
    MidiProject m;
    auto* cc = dynamic_cast<MidiCCOutNode*> (m.project.addNode (std::make_unique<MidiCCOutNode>()));
    cc->setCCNumber (74);
    cc->setChannel (2);
    // Set before the output is connected and the playback started, so the first value has to go
    // out without a later change to trigger it.
    cc->setValue (99.0f);
    auto* out = m.addOutput ("out-a");
    out->setMidiChannel (0);
    m.devices.clearSent();
    m.project.connectNodes (cc, 0, out, 0);

    m.start();
    m.playFor (50);
    cc->setValue (12.4f);
    m.playFor (50);

    // Each value goes out once in its 50 ms, not again at each tick, and 12.4 is sent as the whole
    // number 12.
    EXPECT_EQ (m.devices.describeSentTo ("out-a").joinIntoString (","), "cc 2 74 99,cc 2 74 12");
}

TEST (KalvoProjectMidiInput, IncomingMidiLeavesFromTheInputNodesThatTakeIt)
{
    MidiProject m;
    auto* input = dynamic_cast<MidiInputNode*> (m.project.addNode (std::make_unique<MidiInputNode>()));
    // Binds the input to one device, which the three calls below put to the test with a matching,
    // an empty and a different source.
    input->midiDevice = "usb-1";
    auto* out = m.addOutput ("out-a");
    out->setMidiChannel (0);
    m.devices.clearSent();
    m.project.connectNodes (input, 0, out, 0);

    auto& io = m.project.getIoNodeWiring();
    // The result tells whether some input node took the message. An empty source name is accepted
    // by a node bound to "usb-1", while another device's name is refused. The transport never
    // starts here, so the messages pass straight through.
    EXPECT_TRUE (io.routeIncomingMidi (juce::MidiMessage::noteOn (4, 62, (juce::uint8) 127), "usb-1"));
    EXPECT_TRUE (io.routeIncomingMidi (juce::MidiMessage::pitchWheel (4, 9000), ""));
    EXPECT_FALSE (io.routeIncomingMidi (juce::MidiMessage::noteOn (4, 63, (juce::uint8) 127), "usb-2"));

    EXPECT_EQ (m.devices.describeSentTo ("out-a").joinIntoString (","), "on 4 62 127,pb 4 9000");
    // Two messages were passed on, yet the count is 1: not everything forwarded counts as
    // activity.
    EXPECT_EQ (input->getActivityCount(), 1);
}

TEST (KalvoProjectOscInput, ReceivedNotesPlayFromTheInputNode)
{
    MidiProject m;
    OscService service; // never enabled: the messages are handed to it directly
    m.project.setOscService (&service);

    auto* input = m.project.addNode (std::make_unique<OscInputNode>());
    auto* out = m.addOutput ("out-a");
    m.devices.clearSent();
    m.project.connectNodes (input, 0, out, 0);

    // The arguments are pitch and velocity; the note-off needs the pitch alone.
    service.oscMessageReceived (juce::OSCMessage ("/note", 64, 127));
    service.oscMessageReceived (juce::OSCMessage ("/noteoff", 64));
    EXPECT_EQ (m.devices.describeSentTo ("out-a").joinIntoString (","), "on 1 64 127,off 1 64");
    EXPECT_EQ (input->getActivityCount(), 2);

    // The service is declared after the project's holder and so is destroyed first; the project
    // must let go of it before that.
    m.project.setOscService (nullptr);
}

TEST (KalvoProjectMidiOutput, TheHostDestinationPlaysIntoAHostedPlugin)
{
    ManualClockProject p;
    auto& project = *p.project;
    // Needs the LV2 synth to be installed on the machine; without it the test fails here instead
    // of further down with a null node.
    ASSERT_TRUE (test::addKnownLv2Plugin (*p.engine, "MDA JX10")) << "mda-lv2 is not installed";

    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    auto* synth = dynamic_cast<PluginNode*> (project.loadPluginAsNode ("MDA JX10", "LV2"));
    ASSERT_NE (synth, nullptr);
    project.connectNodes (synth, 0, mixer, 0);

    // The in-app destination: everything a "#host" output sends plays the synth.
    project.getIoNodeWiring().setHostMidiSink ([synth] (const juce::MidiMessage& m, double beat)
                                               { synth->deliverMidiMessage (m, beat); });

    // Beat 1 is 500 ms at 120 BPM, which is why the render must be silent up to 0.45 s and sound
    // from 0.5 s on.
    auto* pattern = project.addNode (makePattern ({ { 1.0, 1 } }, 57));
    auto* out = dynamic_cast<MidiOutputNode*> (project.addNode (std::make_unique<MidiOutputNode>()));
    // No device is set on this output: a new one already points at the host.
    EXPECT_EQ (out->getDeviceIdentifier(), MidiOutputNode::hostIdentifier);
    project.connectNodes (pattern, 0, out, 0);

    const auto audio = test::renderProject (p, 1.5);
    EXPECT_LT (test::peakBetween (audio, 0.0, 0.45), 1.0e-4f);
    EXPECT_GT (test::peakBetween (audio, 0.5, 1.0), 0.01f);
    // One note-on and one note-off.
    EXPECT_EQ (out->getActivityCount(), 2);

    project.getIoNodeWiring().setHostMidiSink ({}); // the sink holds the synth, which goes first
}

TEST (KalvoProjectAudioInput, TheNodeGetsATrackThatPlaysOnlyWhenItReachesTheMixer)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto* input = dynamic_cast<AudioInputNode*> (project.addNode (std::make_unique<AudioInputNode>()));
    // Set before wiring creates the track, so the track has to start out at this volume.
    input->setGainDb (-6.0f);
    project.wireUpAudioInput (*input);

    auto* track = input->getTrack();
    ASSERT_NE (track, nullptr);
    EXPECT_EQ (project.findTrackForNode (input), track);
    // Wired but with no path to the mixer yet, the track exists and stays muted.
    EXPECT_TRUE (track->isMuted());
    EXPECT_NEAR (track->getVolumePlugin()->getVolumeDb(), -6.0f, 0.05f);

    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    project.connectNodes (input, 0, mixer, 0);
    EXPECT_FALSE (track->isMuted());

    project.unwireConnection (input, mixer, -1, -1);
    EXPECT_TRUE (track->isMuted());

    // Counted right before the removal, so the difference shows that the node takes its own track
    // with it and no other.
    const auto tracksBefore = project.getEdit()->getNumAudioTracks();
    project.removeNode (input);
    EXPECT_EQ (project.getEdit()->getNumAudioTracks(), tracksBefore - 1);
}

TEST (KalvoProjectAudioInput, AnInputWhoseEffectNoLongerReachesTheMixerFallsSilent)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto* input = dynamic_cast<AudioInputNode*> (project.addNode (std::make_unique<AudioInputNode>()));
    project.wireUpAudioInput (*input);
    auto* reverb = project.loadInternalEffectAsNode ("reverb");
    ASSERT_NE (reverb, nullptr);
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    // The input reaches the mixer through the effect alone, so whether its track is muted depends
    // on a cable that is not its own.
    project.connectNodes (input, 0, reverb, 0);
    project.connectNodes (reverb, 0, mixer, 0);
    auto* track = input->getTrack();
    ASSERT_NE (track, nullptr);
    ASSERT_FALSE (track->isMuted());

    // The cable from the effect to the Mixer goes: nothing the input plays is heard any more.
    project.unwireConnection (reverb, mixer, -1, -1);
    // The cable from the input to the effect is still there; looking at the input's direct
    // connections would not be enough to decide this.
    EXPECT_TRUE (track->isMuted());

    project.connectNodes (reverb, 0, mixer, 0);
    EXPECT_FALSE (track->isMuted()) << "and plays again once it does";
}

/** A project on a sound card with this many inputs (stereo wave inputs "In 1 + In 2", ...),
    with Kalvo's built-in plug-in types; its graph is rendered by hand. */
struct AudioInputCard
{
    explicit AudioInputCard (int numInputs) : AudioInputCard (numInputs, {}) {}

    /** A card whose inputs bear these names. */
    explicit AudioInputCard (const juce::StringArray& inputNames) : AudioInputCard (inputNames.size(), inputNames) {}

    // Both public constructors end up here. With a count alone the name list is empty, and the
    // card falls back on names of its own.
    AudioInputCard (int numInputs, const juce::StringArray& inputNames)
    {
        test::FakeDeviceSettings card;
        card.numInputs = numInputs;
        card.inputNames = inputNames;
        // The fake card never asks for audio by itself, so what is heard comes from the renders
        // the tests ask for.
        card.runsCallbacks = false;
        engine = engine::test::makeTestEngine (
            std::make_unique<test::FakeDeviceBehaviour> (std::vector<test::FakeDeviceSettings> { card }));
        // The device is opened and the plug-in types are registered before the project exists, so
        // that inputs can be found and effects built once nodes are wired.
        engine->getDeviceManager().initialise (nullptr, numInputs, 2);
        KalvoEngine::registerBuiltInPluginTypes (*engine);
        project = std::make_unique<KalvoProject> (*engine, ManualClockProject::makeOptions (nowMs));
    }

    // The project goes first, because it was built on the engine held beside it.
    ~AudioInputCard() { project.reset(); }

    AudioInputNode* addInput (const juce::String& saved, bool mono)
    {
        // The saved name and the mono switch are set before wiring, since that is when the node's
        // device is looked up. The input may come back with a changed name, or with no device
        // bound.
        auto node = std::make_unique<AudioInputNode>();
        node->inputDevice = saved;
        node->monoInput = mono;
        auto* input = dynamic_cast<AudioInputNode*> (project->addNode (std::move (node)));
        project->wireUpAudioInput (*input);
        return input;
    }

    // Levels heard on the left and the right, in that order, for a tone on the card's first input.
    std::pair<float, float> renderToneOnTheLeftInput() { return test::renderToneOnTheLeftInput (*project, *engine); }

    std::shared_ptr<std::atomic<juce::int64>> nowMs = std::make_shared<std::atomic<juce::int64>> (1000);
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<KalvoProject> project;
};

TEST (KalvoProjectAudioInput, AMonoInputIsHeardOnBothSidesWhileMonoIsOn)
{
    AudioInputCard card (4);
    auto* input = card.addInput ({}, true);
    auto* mixer = card.project->addNode (std::make_unique<MixerNode>());
    card.project->connectNodes (input, 0, mixer, 0);

    auto* duplicator = input->getTrack()->pluginList.findFirstPluginOfType<MonoDuplicatorPlugin>();
    ASSERT_NE (duplicator, nullptr);
    // The duplicator has to be first in the chain, so that what follows it already gets both
    // sides.
    EXPECT_EQ (input->getTrack()->pluginList.indexOf (duplicator), 0);

    // As the editor's switch leaves it, then the node's input is bound again.
    const bool steps[] = { true, false, true };

    for (auto mono : steps)
    {
        input->monoInput = mono;
        card.project->updateAudioInputDevice (*input);
        const auto [left, right] = card.renderToneOnTheLeftInput();
        EXPECT_GT (left, 0.1f) << "mono " << mono;
        // With mono off the right side stays near zero, as the tone is on the left input alone;
        // with mono on it must match the left.
        EXPECT_NEAR (right, mono ? left : 0.0f, 0.01f) << "mono " << mono;
        EXPECT_EQ (input->getTrack()->pluginList.findFirstPluginOfType<MonoDuplicatorPlugin>(), duplicator)
            << "one duplicator, kept while off";
    }
}

TEST (KalvoProjectAudioInput, ARenamedInputIsFoundByItsChannelNames)
{
    struct Case
    {
        int numInputs;
        juce::String saved, found;
    };
    // Four inputs keep their own names; a card with two calls them Input 1 and Input 2.
    const Case cases[] = { { 4, "In 3 + 4", "In 3 + In 4" }, { 2, "Input 1 + 2", "In 1 + In 2" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saved);
        AudioInputCard card (c.numInputs);
        auto* input = card.addInput (c.saved, false);

        // The node takes over the name now in use, so its field and the bound device agree. For
        // example, "In 3 + 4" becomes "In 3 + In 4".
        EXPECT_EQ (input->inputDevice, c.found);
        auto* device =
            card.engine->getDeviceManager().findWaveInputDeviceForID (input->getTrack()->getWaveInputDeviceID());
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), c.found);
        // Flushes the log first, so that the message is in the file when it is read back.
        Logger::instance().flush();
        EXPECT_TRUE (Logger::instance().getLogFile().loadFileAsString().contains (
            "Audio input '" + c.saved + "' is now called '" + c.found + "'"));
    }

    // A name no device answers to takes no other device.
    AudioInputCard card (4);
    auto* input = card.addInput ("Gone + Away", false);
    EXPECT_EQ (input->inputDevice, "Gone + Away");
    // The node keeps the name it asked for, while its track is left bound to nothing instead of to
    // the nearest device.
    EXPECT_TRUE (input->getTrack()->getWaveInputDeviceID().isEmpty());
}

TEST (KalvoProjectAudioInput, AnOpenedProjectRecordsItsSavedInputOrNone)
{
    // The engine names a stereo input after its two channels; its binding in the
    // saved edit names it by its place on the card.
    const juce::StringArray savedOn { "Bay 1", "2", "Bay 3", "4" };
    const juce::String saved = "Bay 1 + 2";

    struct Case
    {
        const char* name;
        juce::StringArray openedOn;
        juce::String device, logged; // device: the node's input after the open ("" none is bound)
    };

    const Case cases[] = {
        { "the card it was saved on", savedOn, saved, {} },
        // The same device, now named by its channels one by one: its channels' name is the saved one.
        { "a card that names the device otherwise",
          { "Bay 1", "Bay 2", "Bay 3", "Bay 4" },
          "Bay 1 + Bay 2",
          "Audio input 'Bay 1 + 2' is now called 'Bay 1 + Bay 2'" },
        { "a card with other inputs",
          { "Mic A", "Mic B", "Mic C", "Mic D" },
          {},
          "Saved audio input 'Bay 1 + 2' not found; leaving AudioInput node unconfigured instead of recording a "
          "different device" },
    };

    // Saves and reports the project's own reason if that fails.
    const auto saveOn = [] (AudioInputCard& card, const juce::File& file)
    {
        juce::String reason;
        EXPECT_TRUE (card.project->saveToFile (file, &reason)) << reason;
    };
    // Returns the first audio input node of the loaded project. The load is checked with EXPECT,
    // because ASSERT cannot be used in a function that returns a value. Connections are restored
    // after the load, before the node is handed out.
    const auto openOn = [] (AudioInputCard& card, const juce::File& file) -> AudioInputNode*
    {
        juce::String reason;
        EXPECT_TRUE (card.project->loadFromFile (file, &reason)) << reason;
        card.project->reconnectNodesAfterLoad();

        for (const auto& node : card.project->getNodes())
            if (auto* input = kindCast<AudioInputNode> (node.get()))
                return input;

        return nullptr;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TemporaryFile file (".klv");

        {
            // The block ends the first project and its card before the file is opened on another
            // one.
            AudioInputCard home (savedOn);
            auto* mixer = home.project->addNode (std::make_unique<MixerNode>());
            auto* input = home.addInput (saved, false);
            home.project->connectNodes (input, 0, mixer, 0);
            // Makes sure that the tone is audible before saving; otherwise a silent result later
            // would prove nothing.
            ASSERT_GT (home.renderToneOnTheLeftInput().first, 0.1f) << "the input is heard where it was chosen";
            saveOn (home, file.getFile());
        }

        {
            AudioInputCard other (c.openedOn);
            auto* input = openOn (other, file.getFile());
            ASSERT_NE (input, nullptr);
            ASSERT_NE (input->getTrack(), nullptr);
            const auto bound = input->getTrack()->getWaveInputDeviceID();
            auto* device = other.engine->getDeviceManager().findWaveInputDeviceForID (bound);
            // A missing device is compared as an empty name, which is what the third case expects.
            EXPECT_EQ (device != nullptr ? device->getName() : juce::String(), c.device) << bound;
            // When nothing is found the node must keep the saved name, or the last step could not
            // find the input again.
            EXPECT_EQ (input->inputDevice, c.device.isEmpty() ? saved : c.device) << "the name it is found by";

            // A tone on the first input of the card: heard only from the input the node names.
            const auto left = other.renderToneOnTheLeftInput().first;

            // On the card with other inputs the tone plays into "Mic A"; hearing it would mean
            // that the node had quietly taken a different device.
            if (c.device.isEmpty())
                EXPECT_LT (left, 1.0e-4f);
            else
                EXPECT_GT (left, 0.1f);

            Logger::instance().flush();
            EXPECT_TRUE (c.logged.isEmpty() || Logger::instance().getLogFile().loadFileAsString().contains (c.logged))
                << c.logged;

            other.project->getEdit()->getTransport().stop (false, false, true);
            // Writes over the same file, so the last step opens what was saved on a card that
            // lacked the input.
            saveOn (other, file.getFile());
        }

        // The return home is of interest just for the case that found no device; the others are
        // done.
        if (c.device.isNotEmpty())
            continue;

        // Saved where it found nothing, it records its own input again back on its card.
        AudioInputCard home (savedOn);
        auto* again = openOn (home, file.getFile());
        ASSERT_NE (again, nullptr);
        EXPECT_EQ (again->inputDevice, saved);
        // Keeping the name is not enough: the input has to be bound again and heard.
        EXPECT_GT (home.renderToneOnTheLeftInput().first, 0.1f);
    }
}

TEST (KalvoProjectAudioInput, ChannelNamesCombineIntoOneName)
{
    const std::array<std::array<const char*, 3>, 6> cases { {
        { "Speakers (1)", "Speakers (2)", "Speakers (1 + 2)" },
        { "Line 3", "Line 4", "Line 3 + 4" },
        { "Input 1", "Input 2", "Input 1 + 2" },
        { "Mic", "Line", "Mic + Line" },
        { "In (A)", "Out (B)", "In (A) + Out (B)" },
        { "Capture ()", "Capture ()", "Capture () + Capture ()" },
    } };

    for (const auto& [a, b, expected] : cases)
        EXPECT_EQ (combineChannelNames (a, b), juce::String (expected)) << a << " / " << b;
}

} // namespace
} // namespace kalvo
