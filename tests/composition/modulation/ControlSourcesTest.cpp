/*
 * Checks modulation sources that turn MIDI messages, OSC messages or a knob position into a
 * control value. For MIDI and OSC, a handler takes in the message, advance moves the output by a
 * time step and getValue reads it, and the tests follow that order. The macro knob needs no such
 * step: its value follows its settings as soon as it is read. The table tests build a new source
 * for each row, so no held value or learned address carries over.
 */
#include "ModulationTestHelpers.h"

#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/MidiSource.h"
#include "composition/modulation/OscSource.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

/** A MIDI source after one event and one tick without smoothing. */
float midiValueAfter (int mode, int channel, bool centred, const std::function<void (MidiSource&)>& event)
{
    MidiSource source;
    // The mode has to be set before the event, since setMode forgets a held value.
    source.setMode (mode);
    source.setChannel (channel);
    source.ccNumber = 74;
    source.centred = centred;
    event (source);
    source.advance (0.001);
    return source.getValue();
}

TEST (MidiSource, EventsMapToTheirModesAndChannels)
{
    // The inner lambda captures by copy because it is stored in the table and runs long after this
    // call's arguments are gone.
    const auto cc = [] (int value, int channel)
    { return [=] (MidiSource& s) { s.handleController (74, value, channel); }; };
    const auto none = [] (MidiSource&) {};

    // setChannel counts from 0 and -1 means omni, while messages carry channels from 1: a source
    // on 0 hears channel 1, and one on 2 hears channel 3. handleNoteOn is given no channel, so
    // velocity reacts on omni only. Centring maps 0..127 to -1..1, which puts 64 slightly above
    // zero, at about 0.008. Before any message a centred source rests at 0, not at -1.
    const struct
    {
        const char* name;
        int mode, channel;
        bool centred;
        std::function<void (MidiSource&)> event;
        float expected;
    } cases[] = {
        { "CC on the listened channel", MidiSource::controller, 0, false, cc (127, 1), 1.0f },
        { "CC on another channel is ignored", MidiSource::controller, 0, false, cc (127, 2), 0.0f },
        { "omni hears every channel", MidiSource::controller, -1, false, cc (64, 9), 64.0f / 127.0f },
        { "another controller is ignored", MidiSource::controller, -1, false,
          [] (MidiSource& s) { s.handleController (1, 127, 1); }, 0.0f },
        { "centred before any message", MidiSource::controller, -1, true, none, 0.0f },
        { "centred at 127", MidiSource::controller, -1, true, cc (127, 1), 1.0f },
        { "centred at 0", MidiSource::controller, -1, true, cc (0, 1), -1.0f },
        { "centred at 64", MidiSource::controller, -1, true, cc (64, 1), 2.0f * 64.0f / 127.0f - 1.0f },
        { "pitch wheel at rest", MidiSource::pitchWheel, -1, false,
          [] (MidiSource& s) { s.handlePitchWheel (8192, 1); }, 0.0f },
        { "pitch wheel down", MidiSource::pitchWheel, -1, false, [] (MidiSource& s) { s.handlePitchWheel (0, 1); },
          -1.0f },
        { "velocity on omni", MidiSource::noteVelocity, -1, false,
          [] (MidiSource& s) { s.handleNoteOn (60, 0.6f, true); }, 0.6f },
        { "velocity ignores note-offs", MidiSource::noteVelocity, -1, false,
          [] (MidiSource& s) { s.handleNoteOn (60, 0.6f, false); }, 0.0f },
        { "velocity with a channel never reacts", MidiSource::noteVelocity, 0, false,
          [] (MidiSource& s) { s.handleNoteOn (60, 0.6f, true); }, 0.0f },
        { "channel pressure", MidiSource::channelPressure, 2, false,
          [] (MidiSource& s) { s.handleChannelPressure (127, 3); }, 1.0f },
        { "CC in pressure mode is ignored", MidiSource::channelPressure, -1, false, cc (127, 1), 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (midiValueAfter (c.mode, c.channel, c.centred, c.event), c.expected, 1.0e-6f) << c.name;
}

TEST (MidiSource, LearningAdoptsTheControllerWithoutChangingTheValue)
{
    MidiSource source;
    source.handleController (74, 100, 1); // not learned yet: nothing
    EXPECT_FALSE (source.startLearn());
    // This message only assigns the controller and ends learning. Its value of 100 is dropped, so
    // the output stays at 0 until the next message.
    source.handleController (74, 100, 1);
    EXPECT_EQ (source.ccNumber.load(), 74);
    EXPECT_FALSE (source.isLearning());
    source.advance (0.001);
    EXPECT_EQ (source.getValue(), 0.0f);

    source.handleController (74, 127, 1);
    source.advance (0.001);
    EXPECT_EQ (source.getValue(), 1.0f);
}

TEST (MidiSource, FullSmoothingGlidesWithAHalfSecondTimeConstant)
{
    MidiSource source;
    source.ccNumber = 1;
    source.setSmoothing (1.0f);
    source.handleController (1, 127, 1);

    // One tick covers 1 - exp(-dt / 0.5) of the way to the target: with dt = 0.001 that is 1 -
    // exp(-0.002), about 0.002.
    source.advance (0.001);
    EXPECT_NEAR (source.getValue(), 1.0f - std::exp (-0.002f), 1.0e-6f);
    source.advance (0.0);
    EXPECT_NEAR (source.getValue(), 1.0f - std::exp (-0.002f), 1.0e-6f); // stands at dt 0

    // Smoothing is limited to 1, so the half second is the longest time constant.
    source.setSmoothing (5.0f);
    EXPECT_EQ (source.getSmoothing(), 1.0f);
}

TEST (MidiSource, ChangingTheModeForgetsTheHeldValue)
{
    MidiSource source;
    source.ccNumber = 1;
    source.centred = true;
    source.handleController (1, 127, 1);
    source.advance (0.001);
    ASSERT_EQ (source.getValue(), 1.0f);

    // The source was already hearing controllers, so setting the same mode again resets it too.
    // The value drops at once, without a tick, and to 0 even though the source is centred.
    source.setMode (MidiSource::controller);
    EXPECT_EQ (source.getValue(), 0.0f);
}

//==============================================================================
TEST (OscSource, ValuesMapFromTheRangeAtTheExactAddress)
{
    // The value is (x - low) / (high - low) held to 0..1, and bipolar then stretches it to -1..1:
    // 63.5 of 127 gives 0.5, or 0 when bipolar, and -5 gives 0, or -1. A range of no width gives 0
    // instead of dividing by zero. In the two address rows x is 1, which would read as 1 if the
    // message were accepted.
    const struct
    {
        const char* name;
        float low, high;
        bool bipolar;
        juce::String address;
        float x, expected;
    } cases[] = {
        { "the middle of 0..127", 0.0f, 127.0f, false, "/fader", 63.5f, 0.5f },
        { "bipolar middle", 0.0f, 127.0f, true, "/fader", 63.5f, 0.0f },
        { "above the range", 0.0f, 127.0f, false, "/fader", 500.0f, 1.0f },
        { "below the range, bipolar", 0.0f, 127.0f, true, "/fader", -5.0f, -1.0f },
        { "an empty range", 5.0f, 5.0f, false, "/fader", 9.0f, 0.0f },
        { "letter case differs", 0.0f, 1.0f, false, "/Fader", 1.0f, 0.0f },
        { "a trailing slash differs", 0.0f, 1.0f, false, "/fader/", 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        OscSource source;
        source.setAddress ("/fader");
        source.rangeMin = c.low;
        source.rangeMax = c.high;
        source.bipolar = c.bipolar;
        source.handleOscMessage (c.address, c.x);
        source.advance (0.001);
        EXPECT_NEAR (source.getValue(), c.expected, 1.0e-6f) << c.name;
    }
}

TEST (OscSource, LearningAdoptsTheAddressAndAnEmptyAddressHearsNothing)
{
    OscSource source;
    source.handleOscMessage ("/x", 1.0f);
    source.advance (0.001);
    EXPECT_EQ (source.getValue(), 0.0f);

    source.startLearn();
    // As with MIDI learning, the message that is learned from sets the address but not the value.
    // The same message sent again then counts.
    source.handleOscMessage ("/x", 1.0f);
    EXPECT_EQ (source.getAddress(), "/x");
    source.advance (0.001);
    EXPECT_EQ (source.getValue(), 0.0f);

    source.handleOscMessage ("/x", 1.0f);
    source.advance (0.001);
    EXPECT_EQ (source.getValue(), 1.0f);
}

//==============================================================================
TEST (MacroKnobSource, ValuePlusOffsetIsClampedBeforeCentring)
{
    // The sum 0.5 + 0.7 = 1.2 is held to 1, and centring gives 2 * 1 - 1 = 1. Centring first would
    // give 0 + 0.7 = 0.7. Clearing the offsets leaves the knob's own 0.5, which is 0 when centred.
    MacroKnobSource knob;
    knob.setValue (0.5f);
    knob.addParamOffset ("value", 0.7f);
    EXPECT_FLOAT_EQ (knob.getValue(), 1.0f);
    knob.centred = true;
    EXPECT_FLOAT_EQ (knob.getValue(), 1.0f);
    knob.clearParamOffsets();
    EXPECT_FLOAT_EQ (knob.getValue(), 0.0f);
}

} // namespace
} // namespace kalvo
