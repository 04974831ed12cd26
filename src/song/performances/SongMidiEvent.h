#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::song
{

/** One event of a committed performance: its beat within the performance and
    the message (1 to 65,536 bytes when stored; its own time stamp is kept
    unchanged). */
struct SongMidiEvent
{
    double beat = 0.0;
    juce::MidiMessage message;
};

} // namespace kalvo::song
