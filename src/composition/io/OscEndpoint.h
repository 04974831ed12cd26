#pragma once

#include "composition/io/OscNoteMessage.h"

#include <juce_core/juce_core.h>

namespace kalvo
{

/** The application's OSC service as the OSC nodes see it: a list of listeners
    that received messages are dispatched to, and a sender that notes can be
    queued for. The service itself lives above the node model. */
class OscEndpoint
{
public:
    /** Callbacks for received messages, on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A message outside the fixed vocabulary whose first argument is a float. */
        virtual void oscValueReceived (const juce::String& address, float value)
        {
            juce::ignoreUnused (address, value);
        }

        /** A note: "/note" for note-ons, "/noteoff" for note-offs; note 0..127, velocity 0..1. */
        virtual void oscNoteReceived (const juce::String& address, int note, float velocity, bool isNoteOn)
        {
            juce::ignoreUnused (address, note, velocity, isNoteOn);
        }
    };

    virtual ~OscEndpoint() = default;

    /** Message thread. */
    virtual void addListener (Listener* listener) = 0;
    virtual void removeListener (Listener* listener) = 0;

    /** Any thread, the clock thread included: never blocks, allocates or throws.
        The message leaves through the service's sender shortly after; false when
        it was dropped (service disabled, queue full). */
    virtual bool queueNoteMessage (const OscNoteMessage& message) noexcept = 0;
};

} // namespace kalvo
