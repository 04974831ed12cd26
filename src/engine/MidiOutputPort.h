#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::engine
{

/** One open MIDI output device, as the MIDI code sees it: the real back end
    wraps a juce::MidiOutput, tests use a fake.

    sendMessageNow runs on the calling thread (the clock thread for notes); the
    timed blocks are delivered by the port's own background sender.
*/
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    virtual juce::String getName() const = 0;
    virtual juce::String getIdentifier() const = 0;

    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;

    /** Queues the buffer for the background sender: sample 0 plays at startMs of
        juce::Time::getMillisecondCounterHiRes, at samplesPerSecond. */
    virtual void sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMs, double samplesPerSecond) = 0;

    /** Drops every queued block that the background sender has not sent yet. */
    virtual void clearAllPendingMessages() = 0;

    virtual void startBackgroundThread() = 0;
};

} // namespace kalvo::engine
