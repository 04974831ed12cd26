/*
 * Turns MIDI messages into short text, so that tests can compare whole lists as one string and a
 * failure can be read directly.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace kalvo::test
{

/** A MIDI message as short text: "on1:60@100", "off1:60", "cc1:64=127", "pb1=8192", "cp1=5", "pc1=3", "at1:60=9". */
inline juce::String midiText (const juce::MidiMessage& m)
{
    const auto ch = juce::String (m.getChannel());

    // The false excludes a note-on of velocity 0, and the true below accepts it as a note-off, so
    // it is written "off1:60" like a real one.
    if (m.isNoteOn (false))
        return "on" + ch + ":" + juce::String (m.getNoteNumber()) + "@" + juce::String (m.getVelocity());

    if (m.isNoteOff (true))
        return "off" + ch + ":" + juce::String (m.getNoteNumber());

    if (m.isController())
        return "cc" + ch + ":" + juce::String (m.getControllerNumber()) + "=" + juce::String (m.getControllerValue());

    if (m.isPitchWheel())
        return "pb" + ch + "=" + juce::String (m.getPitchWheelValue());

    if (m.isChannelPressure())
        return "cp" + ch + "=" + juce::String (m.getChannelPressureValue());

    if (m.isProgramChange())
        return "pc" + ch + "=" + juce::String (m.getProgramChangeNumber());

    if (m.isAftertouch())
        return "at" + ch + ":" + juce::String (m.getNoteNumber()) + "=" + juce::String (m.getAfterTouchValue());

    // Messages of no kind above, such as a MIDI clock, still leave a visible mark in a list.
    return "?";
}

// An empty list gives an empty string.
inline juce::String midiText (const std::vector<juce::MidiMessage>& list)
{
    juce::StringArray parts;

    for (const auto& m : list)
        parts.add (midiText (m));

    return parts.joinIntoString (",");
}

} // namespace kalvo::test
