/*
 * Turns the song beat passed to updateMidiClock into MIDI start, stop, continue, song position and
 * clock messages. startMidiClock sets clockTickCount, the index of the next tick due, and each
 * update then sends the ticks the beat has reached. clockRunning and clockLastBeat let an update
 * tell steady playback from a jump or a stop.
 */
#include "composition/io/MidiOutputNode.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr double beatEpsilon = 1.0e-9;
constexpr double maxBackwardsBeats = 0.05, maxForwardBeats = 0.25;
constexpr int sixteenthsPerBeat = 4;
constexpr int ticksPerSixteenth = MidiOutputNode::ticksPerBeat / sixteenthsPerBeat;
constexpr int maxSongPosition = 16383;
}

void MidiOutputNode::setSendClock (bool shouldSend)
{
    const auto was = sendClock.exchange (shouldSend);

    if (! was || shouldSend)
        return;

    const ScopedGraphLock sl (*this);

    if (clockRunning)
        stopMidiClock (0.0);
}

void MidiOutputNode::updateMidiClock (bool playing, double beat, bool devicesAllowed)
{
    if (! sendClock.load() || ! hasDestination() || (! hostSelected && ! devicesAllowed))
        return;

    if (! playing)
    {
        if (clockRunning)
            stopMidiClock (beat);

        return;
    }

    if (! std::isfinite (beat) || beat < 0.0)
        return;

    if (clockRunning)
    {
        if (beat < clockLastBeat - maxBackwardsBeats || beat > clockLastBeat + maxForwardBeats)
        {
            sendRealtimeMessage (juce::MidiMessage::midiStop(), beat);
            startMidiClock (beat);
        }
    }
    else
    {
        startMidiClock (beat);
    }

    // One update may send several ticks, since the beat can pass more than one between calls. The
    // epsilon keeps rounding from delaying a tick that is due now.
    while (beat + beatEpsilon >= (double) clockTickCount / ticksPerBeat)
    {
        sendRealtimeMessage (juce::MidiMessage::midiClock(), (double) clockTickCount / ticksPerBeat);
        ++clockTickCount;
    }

    clockLastBeat = beat;
}

void MidiOutputNode::startMidiClock (double beat)
{
    clockRunning = true;
    clockLastBeat = beat;

    if (beat <= 1.0 / ticksPerBeat)
    {
        sendRealtimeMessage (juce::MidiMessage::midiStart(), 0.0);
        clockTickCount = 0;
        return;
    }

    // Resumes on the next sixteenth-note boundary, the unit of Song Position Pointer.
    const auto position = (juce::int64) std::ceil (beat * sixteenthsPerBeat - beatEpsilon);
    // Beat 1.3 is 5.2 sixteenths, so position is 6 and the next tick waits for beat 1.5.
    sendRealtimeMessage (
        juce::MidiMessage::songPositionPointer ((int) juce::jmin ((juce::int64) maxSongPosition, position)), beat);
    sendRealtimeMessage (juce::MidiMessage::midiContinue(), beat);
    clockTickCount = position * ticksPerSixteenth;
}

void MidiOutputNode::stopMidiClock (double beat)
{
    clockRunning = false;
    sendRealtimeMessage (juce::MidiMessage::midiStop(), beat);
}

} // namespace kalvo
