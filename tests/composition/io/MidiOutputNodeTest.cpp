/*
 * Drives a MidiOutputNode against fake devices and compares the text of what reached them, in
 * order. It covers live notes and raw messages, song blocks sent through the node's song handle
 * with a time, and the host destination, which is a pair of callbacks. It also pins the MIDI
 * clock, which updateMidiClock() derives from a playing flag, a beat and a flag that allows
 * devices, and the silencing that comes before a device is changed or closed. Setup calls can send
 * messages too, so many tests clear the fake's record just before the step they check.
 */
#include "composition/io/MidiOutputNode.h"
#include "composition/io/SongMidiInputQueue.h"
#include "support/FakeMidiDevices.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::FakeMidiDevices;

// Leaves aftertouch, pressure, slide and pitch bend as NoteEvent sets them; tests that need
// expression fill it in afterwards.
NoteEvent makeNote (int pitch, float velocity, int channel, bool isNoteOn)
{
    NoteEvent e;
    e.note.pitch = pitch;
    e.note.velocity = velocity;
    e.note.channel = channel;
    e.isNoteOn = isNoteOn;
    return e;
}

/** A node on an open fake device "out-1". */
struct OpenOutput
{
    OpenOutput()
    {
        devices.addOutput ("out-1", "Synth A");
        devices.addOutput ("out-2", "Synth B");
        node.setDeviceIdentifier ("out-1");
    }

    juce::StringArray sent() { return devices.describeSentTo ("out-1"); }

    // Declared before node, so the devices exist when the node opens one and are still there when
    // the node silences its notes on destruction.
    FakeMidiDevices devices;
    MidiOutputNode node;
};

//==============================================================================
struct ChannelCase
{
    int nodeChannel, noteChannel;
    float velocity;
    const char* expected;
};

TEST (MidiOutputNode, NotesLeaveOnTheNodesChannelWithVelocityOfAtLeastOne)
{
    // The scale is 127: 0.5 gives 63.5 and becomes 63, 0.8 gives 101.6 and becomes 101. 0.001
    // gives 0.127, which truncates to 0 and is raised to 1, and 3.0 is capped at 127.
    const ChannelCase cases[] = {
        { 3, 7, 1.0f, "on 3 64 127" }, // the node's channel wins
        { 0, 7, 0.5f, "on 7 64 63" }, // 0 keeps the note's channel, velocity truncated
        { 0, 0, 0.8f, "on 1 64 101" }, // channels below 1 become 1
        { 0, 20, 0.8f, "on 16 64 101" }, { 1, 1, 0.001f, "on 1 64 1" }, // a velocity-0 note-on would read as a note-off
        { 1, 1, 0.0f, "on 1 64 1" },     { 1, 1, 3.0f, "on 1 64 127" },
    };

    for (const auto& c : cases)
    {
        // A fresh node for each case, so no note held by an earlier case can add messages.
        OpenOutput o;
        o.node.setMidiChannel (c.nodeChannel);
        o.devices.clearSent();
        o.node.receiveNoteEvent (makeNote (64, c.velocity, c.noteChannel, true));
        EXPECT_EQ (o.sent().joinIntoString (","), juce::String (c.expected)) << c.nodeChannel << " " << c.noteChannel;
    }
}

TEST (MidiOutputNode, ExpressionFollowsTheNoteOnlyWhereItIsSet)
{
    OpenOutput o;
    auto on = makeNote (60, 1.0f, 1, true);
    // No expression is set yet, so this note yields a bare note-on.
    o.node.receiveNoteEvent (on);
    on.note.pitch = 62;
    on.note.aftertouch = 0.5f;
    on.note.pressure = 0.25f;
    on.note.slide = 1.0f;
    o.node.receiveNoteEvent (on);
    o.node.receiveNoteEvent (makeNote (60, 0.0f, 1, false));

    // Without MPE the expression follows its note-on. 0.5 x 127 = 63.5 is sent as poly aftertouch
    // 63, 0.25 x 127 = 31.75 as channel pressure 31, and a slide of 1.0 as controller 74 at 127.
    EXPECT_EQ (o.sent().joinIntoString (","), "on 1 60 127,on 1 62 127,at 1 62 63,cp 1 31,cc 1 74 127,off 1 60");
    // Activity counts the three note events, not the six messages they produced.
    EXPECT_EQ (o.node.getActivityCount(), 3);
}

TEST (MidiOutputNode, WithoutADestinationNothingIsSentOrCounted)
{
    FakeMidiDevices devices;
    MidiOutputNode node;
    node.receiveNoteEvent (makeNote (60, 1.0f, 1, true));
    node.sendMidiMessage (juce::MidiMessage::controllerEvent (1, 7, 100));
    EXPECT_FALSE (node.hasDestination());
    EXPECT_EQ (node.getActivityCount(), 0);
}

TEST (MidiOutputNode, ADeviceThatDoesNotOpenLeavesTheNodeWithoutOne)
{
    FakeMidiDevices devices;
    devices.addOutput ("broken");
    devices.refuseToOpen ("broken");

    MidiOutputNode node;
    node.setDeviceIdentifier ("broken");
    EXPECT_FALSE (node.hasOpenDevice());
    // The chosen identifier outlives a failed open, so it can't be used to tell whether a device
    // is open; hasOpenDevice() answers that.
    EXPECT_EQ (node.getDeviceIdentifier(), "broken");

    node.receiveNoteEvent (makeNote (60, 1.0f, 1, true));
    EXPECT_TRUE (devices.describeSentTo ("broken").isEmpty());
}

TEST (MidiOutputNode, RawMessagesTakeTheNodesChannelButNotesAndSystemMessagesDoNot)
{
    OpenOutput o;
    o.node.setMidiChannel (5);
    o.devices.clearSent();
    o.node.sendMidiMessage (juce::MidiMessage::controllerEvent (2, 7, 100));
    o.node.sendMidiMessage (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
    o.node.sendMidiMessage (juce::MidiMessage::pitchWheel (9, 1000));
    // Channels 2 and 9 both become 5. The raw note-on doesn't arrive at all: notes reach the
    // device through receiveNoteEvent().
    EXPECT_EQ (o.sent().joinIntoString (","), "cc 5 7 100,pb 5 1000");
    EXPECT_EQ (o.node.getActivityCount(), 0);
}

//==============================================================================
TEST (MidiOutputNode, MpeGivesEachNoteAMemberChannelAndStealsTheOldest)
{
    OpenOutput o;
    o.node.setMpeEnabled (true);
    o.devices.clearSent();

    // Pitches 40 to 54 fill the fifteen member channels, so the next note has to steal one.
    for (int i = 0; i < 15; ++i)
        o.node.receiveNoteEvent (makeNote (40 + i, 1.0f, 1, true));

    auto sent = o.sent();
    // Each note: pitch wheel, note-on, pressure and slide at rest, on channels 2..16.
    ASSERT_EQ (sent.size(), 60);
    // The wheel goes out before the note-on, so a note starts at its own pitch instead of one left
    // on the channel. 8192 is the wheel's centre and 64 the resting slide.
    EXPECT_EQ (sent.joinIntoString (",", 0, 4), "pb 2 8192,on 2 40 127,cp 2 0,cc 2 74 64");
    // Four messages for each note put the fifteenth note's first one at index 14 x 4 = 56.
    EXPECT_EQ (sent[56], "pb 16 8192");

    o.devices.clearSent();
    o.node.receiveNoteEvent (makeNote (70, 1.0f, 1, true));
    // The oldest note, 40, is ended first and its channel put back to rest with wheel, pressure
    // and slide. Then the new note sends its own usual four on the same channel.
    EXPECT_EQ (o.sent().joinIntoString (","),
               "off 2 40,pb 2 8192,cp 2 0,cc 2 74 64,pb 2 8192,on 2 70 127,cp 2 0,cc 2 74 64");

    o.devices.clearSent();
    o.node.receiveNoteEvent (makeNote (70, 0.0f, 1, false));
    // The event says channel 1, but the note-off has to follow the note to its member channel, 2.
    // An ordinary release sends no reset of the expression.
    EXPECT_EQ (o.sent().joinIntoString (","), "off 2 70");
}

TEST (MidiOutputNode, MpePitchBendCoversTheWholeWheel)
{
    // The wheel has 14 bits, 0 to 16383, with rest at 8192, so there is one step less above the
    // centre than below it. Half up is 8192 + 4096 = 12288; full up must stop at 16383, because
    // 16384 no longer fits.
    const std::pair<float, int> cases[] = { { 0.5f, 12288 }, { -1.0f, 0 }, { 1.0f, 16383 }, { 0.0f, 8192 } };

    for (const auto& [bend, wheel] : cases)
    {
        OpenOutput o;
        o.node.setMpeEnabled (true);
        o.devices.clearSent();

        auto note = makeNote (60, 1.0f, 1, true);
        note.note.pitchBend = bend;
        o.node.receiveNoteEvent (note);
        EXPECT_EQ (o.sent()[0], "pb 2 " + juce::String (wheel)) << bend;
    }
}

TEST (MidiOutputNode, OpeningWithMpeSendsTheZoneAndBendRange)
{
    FakeMidiDevices devices;
    devices.addOutput ("out-1");
    MidiOutputNode node;
    // MPE and its range are set while no device is open, so the messages checked below come from
    // opening the device.
    node.setMpePitchBendRange (24);
    node.setMpeEnabled (true);
    node.setDeviceIdentifier ("out-1");

    const auto sent = devices.describeSentTo ("out-1");
    ASSERT_EQ (sent.size(), 3 + 15 * 3);
    // Controllers 101 and 100 select a registered parameter and controller 6 sets it. Parameter 6
    // on channel 1 declares an MPE zone, here with 15 member channels.
    EXPECT_EQ (sent.joinIntoString (",", 0, 3), "cc 1 101 0,cc 1 100 6,cc 1 6 15");
    // Index 45 is 3 + 14 x 3, the start of the last member channel's group. Registered parameter 0
    // is the pitch bend range, set to 24 semitones.
    EXPECT_EQ (sent.joinIntoString (",", 45, 3), "cc 16 101 0,cc 16 100 0,cc 16 6 24");
}

//==============================================================================
TEST (MidiOutputNode, ClockStartsAtZeroWithStartAndTicksTwentyFourTimesABeat)
{
    OpenOutput o;
    o.node.setSendClock (true);

    o.node.updateMidiClock (true, 0.0, true);
    EXPECT_EQ (o.sent().joinIntoString (","), "start,clock");

    // Updates come every 0.01 beat but ticks are 1/24, about 0.042 beat, apart. Most updates
    // therefore send nothing, and the count shows that none is lost or doubled.
    for (int step = 1; step <= 100; ++step)
        o.node.updateMidiClock (true, step * 0.01, true);

    // Beats 0 to 1 hold 25 ticks: 0, 1/24, ..., 24/24.
    EXPECT_EQ (o.sent().size() - 1, 25);

    o.node.updateMidiClock (false, 1.0, true);
    EXPECT_EQ (o.sent()[o.sent().size() - 1], "stop");
}

TEST (MidiOutputNode, ClockResumesOnTheNextSixteenthAfterAStartOrAJump)
{
    OpenOutput o;
    o.node.setSendClock (true);

    o.node.updateMidiClock (true, 2.3, true);
    // Song positions count sixteenths of 0.25 beat. 2.3 / 0.25 = 9.2 rounds up to 10, which is
    // beat 2.5, so position and continue go out at once while the first tick waits for that beat.
    EXPECT_EQ (o.sent().joinIntoString (","), "spp 10,continue");
    o.node.updateMidiClock (true, 2.49, true);
    EXPECT_EQ (o.sent().size(), 2);
    o.node.updateMidiClock (true, 2.5, true);
    EXPECT_EQ (o.sent().joinIntoString (","), "spp 10,continue,clock");

    for (double beat = 2.5; beat <= 8.0; beat += 0.1)
        o.node.updateMidiClock (true, beat, true);

    // Adding 0.1 over and over gathers rounding error, so this call fixes the last position at
    // exactly 8 before the jump.
    o.node.updateMidiClock (true, 8.0, true);
    o.devices.clearSent();
    // Going back counts as a jump: the receiver is stopped, moved and continued. Beat 4 is itself
    // a sixteenth (4 / 0.25 = 16), so the tick follows at once.
    o.node.updateMidiClock (true, 4.0, true);
    EXPECT_EQ (o.sent().joinIntoString (","), "stop,spp 16,continue,clock");
}

TEST (MidiOutputNode, ClockNeedsSendClockAndDevicesAllowed)
{
    OpenOutput o;
    o.node.updateMidiClock (true, 0.0, true);
    EXPECT_TRUE (o.sent().isEmpty());

    o.node.setSendClock (true);
    // With devices held back nothing is sent and the start isn't used up: the next allowed update
    // still opens with start rather than continue.
    o.node.updateMidiClock (true, 0.0, false);
    EXPECT_TRUE (o.sent().isEmpty());

    o.node.updateMidiClock (true, 0.0, true);
    // Switching the clock off while it runs sends the stop by itself, with no further update.
    o.node.setSendClock (false);
    EXPECT_EQ (o.sent().joinIntoString (","), "start,clock,stop");
}

//==============================================================================
TEST (MidiOutputNode, ChangingTheDeviceSilencesTheOldOneBeforeTheNewOneOpens)
{
    OpenOutput o;
    o.node.receiveNoteEvent (makeNote (60, 1.0f, 1, true));

    juce::MidiBuffer songBlock;
    songBlock.addEvent (juce::MidiMessage::noteOn (3, 50, (juce::uint8) 90), 0);
    // A song note bypasses receiveNoteEvent(), yet its channel 3 still has to be silenced when the
    // device changes.
    o.node.getSongOutputHandle()->sendMidiBuffer (songBlock, nullptr, 1, 0.0, 48000.0, false);
    o.devices.clearSent();

    o.node.setDeviceIdentifier ("out-1"); // the same: nothing
    EXPECT_TRUE (o.sent().isEmpty());

    o.node.setDeviceIdentifier ("out-2");
    // The song's channel gets sustain off (64) and all sound off (120), with no note-off for its
    // note 50. The live note gets its own note-off, followed by all notes off (123) on the node's
    // channel.
    EXPECT_EQ (o.sent().joinIntoString (","), "cc 3 64 0,cc 3 120 0,off 1 60,cc 1 123 0");
    EXPECT_EQ (o.devices.clearsOf ("out-1"), 1);
    EXPECT_EQ (o.devices.closesOf ("out-1"), 1);
    EXPECT_EQ (o.devices.opensOf ("out-2"), 1);
    EXPECT_EQ (o.node.getOpenDeviceName(), "Synth B");
}

TEST (MidiOutputNode, StopAndSilenceEndsEverySoundingNoteOnEveryChannel)
{
    OpenOutput o;
    // With channel 0 notes keep their own channels, so silencing has to cover all sixteen.
    o.node.setMidiChannel (0);
    o.node.receiveNoteEvent (makeNote (60, 1.0f, 2, true));
    o.devices.clearSent();

    o.node.stopAndSilence();
    const auto sent = o.sent();
    // Two messages for each of 16 channels: a note-off for 60 and all notes off. That is why index
    // 0 is on channel 1, although the note sounded on 2, and index 3 is channel 2's controller.
    ASSERT_EQ (sent.size(), 32);
    EXPECT_EQ (sent[0], "off 1 60");
    EXPECT_EQ (sent[3], "cc 2 123 0");
    EXPECT_FALSE (o.node.hasOpenDevice());
}

TEST (MidiOutputNode, SongBlocksGoToTheBackgroundSenderAndNotesIntoTheSongQueue)
{
    OpenOutput o;
    auto queue = std::make_shared<SongMidiInputQueue>();
    // The callback supplies the beat stamped on each queued note, here a fixed 12.5.
    o.node.setSongMidiInputQueue (queue, [] { return 12.5; });
    o.node.setSendClock (true);
    o.devices.clearSent();

    o.node.receiveNoteEvent (makeNote (60, 1.0f, 1, true));
    const auto* cell = queue->take();
    ASSERT_NE (cell, nullptr);
    EXPECT_EQ (test::describe (cell->toMidiMessage()), "on 1 60 127");
    EXPECT_DOUBLE_EQ (cell->beat, 12.5);
    // The queue replaces the direct route; a note sent both ways would sound twice.
    EXPECT_TRUE (o.sent().isEmpty());

    // Clock beside song blocks joins the device's scheduler.
    o.node.updateMidiClock (true, 0.0, true);
    auto sent = o.devices.sentTo ("out-1");
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_TRUE (sent[0].timed);

    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (4, 70, (juce::uint8) 90), 480);
    EXPECT_TRUE (o.node.getSongOutputHandle()->sendMidiBuffer (block, nullptr, 1, 1000.0, 48000.0, false));
    sent = o.devices.sentTo ("out-1");
    // Sample 480 at 48000 Hz is 10 ms into a block that starts at 1000 ms.
    EXPECT_DOUBLE_EQ (sent.back().atMs, 1010.0);
    // Bit n stands for channel n + 1, so channel 4 sets bit 3. The live note on channel 1 went
    // into the queue and left no bit.
    EXPECT_EQ (o.node.getChannelUsedMask(), 1u << 3);
}

TEST (MidiOutputNode, TheSongHandleLetsGoOfTheNodeWhenItIsDestroyed)
{
    FakeMidiDevices devices;
    devices.addOutput ("out-1");
    auto node = std::make_unique<MidiOutputNode>();
    node->setDeviceIdentifier ("out-1");
    // The handle is held separately from the node and can outlive it; it finds the node through an
    // atomic pointer.
    const auto handle = node->getSongOutputHandle();
    EXPECT_EQ (handle->node.load(), node.get());

    node.reset();
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
    // A late block is refused with false instead of reaching a destroyed node.
    EXPECT_FALSE (handle->sendMidiBuffer (block, nullptr, 1, 0.0, 48000.0, false));
}

TEST (MidiOutputNode, TheHostDestinationTakesNotesAndTimedClock)
{
    FakeMidiDevices devices;
    juce::StringArray immediate, timed; // outlive the node, which silences its notes as it goes
    MidiOutputNode node;
    node.setHostSink ([&] (const juce::MidiMessage& m) { immediate.add (test::describe (m)); });
    node.setHostTimedSink ([&] (const juce::MidiMessage& m, double beat)
                           { timed.add (test::describe (m) + "@" + juce::String (beat, 3)); });
    node.setDeviceIdentifier (MidiOutputNode::hostIdentifier);
    node.setSendClock (true);

    node.receiveNoteEvent (makeNote (60, 1.0f, 1, true));
    node.updateMidiClock (true, 0.0, false); // devices held back: the host still clocks
    node.updateMidiClock (true, 0.05, false);

    EXPECT_EQ (immediate.joinIntoString (","), "on 1 60 127");
    // Ticks carry their own beat, not the update's: the call at 0.05 has passed 1/24, so it
    // reports 0.042. Notes go to the other callback, without a beat.
    EXPECT_EQ (timed.joinIntoString (","), "start@0.000,clock@0.000,clock@0.042");
}

//==============================================================================
TEST (MidiOutputNode, SavedFormKeepsDefaultsOutAndClampsWhatItReads)
{
    FakeMidiDevices devices;
    devices.addOutput ("out-1");

    MidiOutputNode node;
    const auto plain = node.saveState();
    EXPECT_FALSE (plain.hasProperty ("mpeEnabled"));
    EXPECT_FALSE (plain.hasProperty ("mpePitchBendRange"));
    EXPECT_FALSE (plain.hasProperty ("sendClock"));
    EXPECT_EQ ((int) plain["midiChannel"], 1);

    // A plain assignment would share data with plain, so the edits need a real copy.
    auto state = plain.createCopy();
    state.setProperty ("deviceIdentifier", "out-1", nullptr);
    state.setProperty ("midiChannel", 40, nullptr);
    state.setProperty ("mpePitchBendRange", 0, nullptr);
    state.setProperty ("mpeEnabled", true, nullptr);
    state.setProperty ("sendClock", true, nullptr);

    MidiOutputNode loaded;
    loaded.loadState (state);
    EXPECT_EQ (loaded.getMidiChannel(), 16);
    EXPECT_EQ (loaded.getMpePitchBendRange(), 1);
    EXPECT_TRUE (loaded.isMpeEnabled());
    EXPECT_TRUE (loaded.getSendClock());
    EXPECT_TRUE (loaded.hasOpenDevice()); // loading opens the device

    const auto saved = loaded.saveState();
    // What is written back is the clamped 1, not the 0 that was read.
    EXPECT_EQ ((int) saved["mpePitchBendRange"], 1);
    EXPECT_TRUE ((bool) saved["sendClock"]);
}

} // namespace
} // namespace kalvo
