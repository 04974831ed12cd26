/*
 * Records a short take from a synth, injects note-ons that get no note-off, and stops the
 * transport to commit it. The committed clip must then hold, for each such note, a note-off at the
 * beat of the take's last event.
 */
#include "TakeFixture.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using TakeEnd = test::SynthTakeFixture;

TEST_F (TakeEnd, ANoteHeldWhenTheTakeStopsEndsWithTheTakeOnWhicheverChannelItPlays)
{
    // Keys held on the lowest, a middle and the highest MIDI channel, pitches the
    // generator does not play.
    const int channels[] = { 1, 10, 16 };
    auto& song = controller();
    ASSERT_EQ (song.startRecording(), "");
    play (20);

    // Integer division gives each channel its own pitch: 1 / 8, 10 / 8 and 16 / 8 are 0, 1 and 2,
    // hence 120, 121 and 122.
    for (auto channel : channels)
        ASSERT_TRUE (synth->getTrack()->injectLiveMidiMessage (
            juce::MidiMessage::noteOn (channel, 120 + channel / 8, (juce::uint8) 100)));

    play (100);
    project->stop(); // stopping the transport commits the take
    ASSERT_FALSE (song.isRecording());

    const auto& document = song.getDocument();
    ASSERT_EQ (document.clips.size(), 1u);
    const auto performance = document.clips[0].performance;
    ASSERT_NE (performance, nullptr);
    const auto& events = performance->events;
    ASSERT_FALSE (events.empty());
    const auto takeEnd = events.back().beat;
    // The 120 counts blocks, 20 + 100, and 2.0 is beats per second: with 480-sample blocks, 120 *
    // 480 / 48000 * 2 = 2.4 beats.
    EXPECT_NEAR (takeEnd, 120.0 / 48000.0 * 2.0 * blockSize, 0.01);

    for (auto channel : channels)
    {
        const auto pitch = 120 + channel / 8;
        const auto sameKey = [&] (const song::SongMidiEvent& e)
        { return e.message.getChannel() == channel && e.message.getNoteNumber() == pitch; };
        const auto on = std::find_if (events.begin(), events.end(),
                                      [&] (const auto& e) { return sameKey (e) && e.message.isNoteOn(); });
        ASSERT_NE (on, events.end()) << "channel " << channel << ": the take holds its note-on";
        // Searching from the note-on keeps an earlier note-off of the same key from matching.
        const auto off =
            std::find_if (on, events.end(), [&] (const auto& e) { return sameKey (e) && e.message.isNoteOff(); });
        ASSERT_NE (off, events.end()) << "channel " << channel << ": the note never ends";
        EXPECT_DOUBLE_EQ (off->beat, takeEnd) << "channel " << channel;
    }
}

} // namespace
} // namespace kalvo
