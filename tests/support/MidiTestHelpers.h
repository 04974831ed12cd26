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

} // namespace kalvo::test
