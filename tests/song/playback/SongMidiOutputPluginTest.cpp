/*
 * Runs single blocks through a plug-in that takes the track's MIDI and sends it to an output node,
 * each message stamped with its beat. The node's sink turns what arrives into text, which the
 * tests compare. They cover placing messages within the block, the cases where MIDI stays on the
 * track, too many messages in one block, and the silencing messages sent when the node is
 * detached.
 */
#include "SongMidiTestText.h"

#include "support/EngineTestHelpers.h"

#include "song/playback/SongMidiOutputPlugin.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

/** A song MIDI output in front of a MIDI output node whose in-app sink records
    what arrives, with the beat stamp that came with it (120 BPM). */
struct OutputFixture : public ::testing::Test
{
    OutputFixture()
    {
        engine->getPluginManager().createBuiltInType<SongMidiOutputPlugin>();
        plugin = edit->getPluginCache().createNewPlugin (SongMidiOutputPlugin::xmlTypeName, {});
        output = dynamic_cast<SongMidiOutputPlugin*> (plugin.get());
        // The sample rate and block size have to be known before the first block is rendered.
        output->initialise ({ sampleRate, blockSize, 0.0 });
        // At 120 BPM a beat is 24000 samples, so the recorded number after the last @ reads as a
        // sample position.
        node.setHostTimedSink ([this] (const juce::MidiMessage& m, double beat)
                               { received.add (test::midiText (m) + "@" + juce::String (beat * 24000.0, 1)); });
        node.setDeviceIdentifier (MidiOutputNode::hostIdentifier);
    }

    // Members are destroyed in reverse order, the node before the plug-in. Detaching first keeps
    // the plug-in from pointing at a node that is gone, and the silencing messages still find the
    // node and the list alive.
    ~OutputFixture() override { output->setOutputNode (nullptr); }

    // Each call plays the same 10 ms from time 0; the flag marks the block as part of an offline
    // render.
    void render (bool rendering = false)
    {
        engine::PluginRenderContext rc;
        rc.bufferNumSamples = blockSize;
        rc.bufferForMidiMessages = &midi;
        rc.editTime = { 0.0, blockSize / sampleRate };
        rc.isPlaying = true;
        rc.isRendering = rendering;
        rc.tempoMap = &tempo;
        output->applyToBuffer (rc);
    }

    std::unique_ptr<engine::Engine> engine = engine::test::makeTestEngine();
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (*engine);
    engine::Plugin::Ptr plugin;
    SongMidiOutputPlugin* output = nullptr;
    MidiOutputNode node;
    engine::MidiMessageArray midi { 30000 };
    engine::TempoSequence::Map tempo;
    juce::StringArray received;
};

TEST_F (OutputFixture, ABlocksMidiLeavesThroughTheNodeAtItsSamplesAndBeats)
{
    output->setOutputNode (&node);
    // Stamps are seconds from the block's start. This one lies 1 ms before it and is moved to
    // sample 0, while the note-off at sample 480.3 is past the end and is pulled back to 479, so
    // no message is lost at the edges.
    midi.addMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), -0.001);
    midi.addMidiMessage (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 100 / sampleRate);
    midi.addMidiMessage (juce::MidiMessage::noteOff (1, 62, (juce::uint8) 0), (blockSize + 0.3) / sampleRate);
    render();

    // Samples 0, 100 and the last one (479), as beats x 24000 samples.
    EXPECT_EQ (received.joinIntoString (","), "on1:60@100@0.0,on1:61@100@100.0,off1:62@479.0");
    EXPECT_TRUE (midi.isEmpty()) << "the track's MIDI is taken";
}

TEST_F (OutputFixture, WithoutANodeOrOfflineTheMidiStaysOnTheTrack)
{
    midi.addMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    render();
    EXPECT_EQ (midi.size(), 1);

    output->setOutputNode (&node);
    // A node is attached now, so it is the offline flag alone that keeps the MIDI on the track.
    render (true);
    EXPECT_EQ (midi.size(), 1);
    EXPECT_TRUE (received.isEmpty());
}

TEST_F (OutputFixture, ABlockOverTheLimitsSendsWhatFitsAndEmptiesTheTrackAllTheSame)
{
    output->setOutputNode (&node);

    for (int i = 0; i < 20000; ++i)
        midi.addMidiMessage (juce::MidiMessage::controllerEvent (1, 7, i % 128), 0.0);

    render();
    // What does not fit is dropped and not kept for the next block: the track is empty afterwards
    // and the overflow is reported.
    EXPECT_EQ (received.size(), SongMidiOutputPlugin::maxBlockMessages);
    EXPECT_TRUE (output->hasOverflowed());
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (OutputFixture, DetachingSilencesTheOldNodeOnEveryChannelOnce)
{
    output->setOutputNode (&node);
    output->setOutputNode (&node); // the same again: nothing
    EXPECT_TRUE (received.isEmpty());

    // Only channel 3 was used, yet the detach below reaches all 16 channels with three messages
    // each, 48 in all.
    midi.addMidiMessage (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 240 / sampleRate);
    render();
    // Forgets the note, so that the count covers the messages of the detach alone.
    received.clear();

    output->setOutputNode (nullptr);
    ASSERT_EQ (received.size(), 48);

    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto ch = juce::String (channel);
        const auto at = "@240.0"; // the beat of the last message sent
        EXPECT_EQ (received[3 * (channel - 1)], "cc" + ch + ":64=0" + at);
        EXPECT_EQ (received[3 * (channel - 1) + 1], "cc" + ch + ":120=0" + at);
        EXPECT_EQ (received[3 * (channel - 1) + 2], "cc" + ch + ":123=0" + at);
    }

    received.clear();
    midi.clear();
    midi.addMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    render();
    EXPECT_TRUE (received.isEmpty());
    EXPECT_EQ (midi.size(), 1) << "detached, the MIDI passes on";
}

} // namespace
} // namespace kalvo::song
