#pragma once

#include <juce_osc/juce_osc.h>

namespace kalvo
{

/** What a received OSC message asks of the application, by the fixed
    vocabulary: "/transport/play", "/transport/stop", "/transport/tempo" (float
    BPM), "/scene/N" (N 1..16; a float 0 is a button release), "/note" (note,
    velocity), "/noteoff" (note), and any other address whose first argument is
    a float as a named control value. A pure function of the message, so any
    malformed content only ever makes it ignore the message; tempos and values
    that are not finite numbers are ignored too.
*/
struct OscCommand
{
    enum class Kind
    {
        ignore,
        play,
        stop,
        tempo,
        scene,
        noteOn,
        noteOff,
        value
    };

    Kind kind = Kind::ignore;
    int number = 0; // scene slot 0..15, or note 0..127
    float value = 0.0f; // tempo in BPM, velocity 0..1, or the control value

    /** Transport and scene messages act only while a project is attached. */
    static OscCommand interpret (const juce::OSCMessage& message, bool projectAttached);
};

} // namespace kalvo
