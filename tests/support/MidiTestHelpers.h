#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::test
{

/** Short readable form: "on 2 60 101", "off 2 60", "pb 2 8192", "cc 2 74 64",
    "cp 2 0", "at 2 60 63", "clock", "start", "stop", "continue", "spp 10";
    anything else as hex bytes. */
inline juce::String describe (const juce::MidiMessage& m)
{
    const auto ch = juce::String (m.getChannel()) + " ";

    if (m.isNoteOn())
        return "on " + ch + juce::String (m.getNoteNumber()) + " " + juce::String (m.getVelocity());
    if (m.isNoteOff())
        return "off " + ch + juce::String (m.getNoteNumber());
    if (m.isPitchWheel())
        return "pb " + ch + juce::String (m.getPitchWheelValue());
    if (m.isController())
        return "cc " + ch + juce::String (m.getControllerNumber()) + " " + juce::String (m.getControllerValue());
    if (m.isChannelPressure())
        return "cp " + ch + juce::String (m.getChannelPressureValue());
    if (m.isAftertouch())
        return "at " + ch + juce::String (m.getNoteNumber()) + " " + juce::String (m.getAfterTouchValue());
    if (m.isMidiClock())
        return "clock";
    if (m.isMidiStart())
        return "start";
    if (m.isMidiStop())
        return "stop";
    if (m.isMidiContinue())
        return "continue";
    if (m.isSongPositionPointer())
        return "spp " + juce::String (m.getSongPositionPointerMidiBeat());
    return juce::String::toHexString (m.getRawData(), m.getRawDataSize());
}

/** A Standard MIDI File of one track (480 ticks a quarter) as a hostile program
    writes it: the first event with its status byte, then an event of running
    status repeated, then the end of the track. */
inline juce::MemoryBlock handMadeMidiFile (std::initializer_list<juce::uint8> firstEvent,
                                           std::initializer_list<juce::uint8> repeatedEvent, size_t repeats)
{
    juce::MemoryOutputStream track;
    track.write (firstEvent.begin(), firstEvent.size());

    for (size_t i = 0; i < repeats; ++i)
        track.write (repeatedEvent.begin(), repeatedEvent.size());

    const juce::uint8 endOfTrack[] = { 0x00, 0xff, 0x2f, 0x00 };
    track.write (endOfTrack, sizeof (endOfTrack));

    juce::MemoryOutputStream file;
    const juce::uint8 header[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 'M', 'T', 'r', 'k' };
    file.write (header, sizeof (header));
    file.writeIntBigEndian ((int) track.getDataSize());
    file << track.getMemoryBlock();
    return file.getMemoryBlock();
}

/** Note-ons of key 60 on channel 1, each right after the last. */
inline juce::MemoryBlock noteOnFlood (size_t noteOns)
{
    return handMadeMidiFile ({ 0x00, 0x90, 60, 100 }, { 0x00, 60, 100 }, noteOns > 0 ? noteOns - 1 : 0);
}

} // namespace kalvo::test
