/*
 * Feeds MIDI messages to a chase state and compares the messages it emits, as text, with the
 * shortest list that rebuilds the same channel state. The output order is fixed: channels ascend,
 * and within a channel come bank select, program, pitch wheel, channel pressure, the other
 * controllers, notes and then key pressure. The table drives the state directly, while the last
 * test goes through chaseSongEvents, which takes timed events and a beat.
 */
#include "SongMidiTestText.h"

#include "song/playback/SongMidiChaseState.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{

using juce::MidiMessage;

// A row holds the messages in the order they are applied and the emitted list as midiText writes
// it, with an empty string for no output.
struct ChaseCase
{
    const char* what;
    std::vector<MidiMessage> input;
    const char* expected;
};

class SongMidiChase : public ::testing::TestWithParam<ChaseCase>
{
};

TEST_P (SongMidiChase, EmitsTheStateTheMessagesLeftInItsFixedOrder)
{
    const auto& c = GetParam();
    auto state = std::make_unique<SongMidiChaseState>();

    for (const auto& m : c.input)
        state->apply (m);

    EXPECT_EQ (test::midiText (state->emitToList()), juce::String (c.expected)) << c.what;
}

const auto cc = [] (int channel, int number, int value)
{ return MidiMessage::controllerEvent (channel, number, value); };
// The cast picks the overload that takes a velocity of 0 to 127; a plain int would be ambiguous
// between that one and the float overload.
const auto on = [] (int channel, int note, int velocity)
{ return MidiMessage::noteOn (channel, note, (juce::uint8) velocity); };
const auto off = [] (int channel, int note) { return MidiMessage::noteOff (channel, note, (juce::uint8) 0); };

// A note released under the pedal is emitted as a note-on and a note-off after controller 64, so
// that the receiver's own pedal holds it again. Letting the pedal up drops such notes, so only the
// pedal's 0 remains. Reset all controllers (121) centres the pitch wheel at 8192, clears the
// channel pressure and lifts the pedal, which ends the pedalled note 50, and the earlier
// controller 7 is not emitted. In the bank and program case the input arrives in another order
// than the expected output.
INSTANTIATE_TEST_SUITE_P (
    Cases, SongMidiChase,
    ::testing::Values (
        ChaseCase { "nothing", {}, "" }, ChaseCase { "a held note", { on (1, 60, 100) }, "on1:60@100" },
        ChaseCase { "a note released without the pedal", { on (1, 60, 100), off (1, 60) }, "" },
        ChaseCase { "a note the pedal holds",
                    { on (1, 60, 100), cc (1, 64, 127), off (1, 60) },
                    "cc1:64=127,on1:60@100,off1:60" },
        ChaseCase { "a note-on of velocity 0 releases",
                    { cc (2, 64, 127), on (2, 61, 90), on (2, 61, 0) },
                    "cc2:64=127,on2:61@90,off2:61" },
        ChaseCase { "the pedal let up", { cc (1, 64, 127), on (1, 60, 100), off (1, 60), cc (1, 64, 0) }, "cc1:64=0" },
        ChaseCase { "reset all controllers",
                    { cc (3, 7, 90), cc (3, 64, 127), on (3, 50, 80), off (3, 50), cc (3, 121, 0) },
                    "pb3=8192,cp3=0,cc3:64=0" },
        ChaseCase { "all sound off clears held and pedalled notes",
                    { cc (1, 64, 127), on (1, 60, 100), on (1, 62, 100), off (1, 60), cc (1, 120, 0) },
                    "cc1:64=127" },
        ChaseCase { "all notes off moves held notes to the pedal",
                    { cc (1, 64, 127), on (1, 60, 100), cc (1, 123, 0) },
                    "cc1:64=127,on1:60@100,off1:60" },
        ChaseCase { "all notes off without the pedal", { on (1, 60, 100), cc (1, 123, 0) }, "" },
        ChaseCase { "bank and program first, channel-mode controllers never",
                    { MidiMessage::programChange (4, 3), cc (4, 32, 1), cc (4, 0, 2), cc (4, 1, 5), cc (4, 122, 0),
                      cc (4, 127, 0), MidiMessage::pitchWheel (4, 100), MidiMessage::channelPressureChange (4, 9) },
                    "cc4:0=2,cc4:32=1,pc4=3,pb4=100,cp4=9,cc4:1=5" },
        ChaseCase { "key pressure follows its note",
                    { on (5, 70, 64), MidiMessage::aftertouchChange (5, 70, 33) },
                    "on5:70@64,at5:70=33" },
        ChaseCase { "channels in order", { on (9, 40, 10), on (1, 41, 11) }, "on1:41@11,on9:40@10" },
        ChaseCase { "system messages are ignored", { MidiMessage::midiClock(), MidiMessage::midiStart() }, "" }),
    [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST (SongMidiChaseEvents, AnEventAtTheChaseBeatIsLeftOut)
{
    const std::vector<SongMidiEvent> events {
        { 0.0, on (1, 60, 100) }, { 1.0, off (1, 60) }, { 1.0, on (1, 62, 90) }, { 2.0, on (1, 64, 80) }
    };

    // Both events at beat 1.0 are left out, so note 60 still counts as held. A player can then
    // play the events at that beat itself without sounding them twice.
    EXPECT_EQ (test::midiText (chaseSongEvents (events, 1.0)), "on1:60@100");
    // A hair later both count: 60 is released and 62 is held.
    EXPECT_EQ (test::midiText (chaseSongEvents (events, 1.0 + 1e-6)), "on1:62@90");
    EXPECT_EQ (test::midiText (chaseSongEvents (events, 100.0)), "on1:62@90,on1:64@80");
}

} // namespace
} // namespace kalvo::song
