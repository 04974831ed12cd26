#pragma once

#include "base/BoundedMultiProducerRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::engine
{

/** Live MIDI on its way to a track: many producers (clock thread, message
    thread), one consumer (the audio thread). Bounded and lock-free; a push
    never blocks and fails when the queue is full.

    Each message carries the time it was sent (Time::getMillisecondCounterHiRes)
    so that the consumer can place it inside the block.
*/
class LiveMidiQueue
{
public:
    static constexpr int capacity = 1024;
    static constexpr int maxMessageBytes = 8;

    struct Entry
    {
        double sentTimeMs = 0.0;
        juce::uint32 sourceID = 0;
        int numBytes = 0;
        juce::uint8 data[maxMessageBytes] {};
    };

    /** Any thread. False when the message is empty, too long or the queue is full. */
    bool push (const juce::MidiMessage&, double sentTimeMs, juce::uint32 sourceID = 0) noexcept;

    /** Audio thread only. */
    bool pop (Entry& out) noexcept;

    /** Audio thread only: drops everything waiting. */
    void discardAll() noexcept;

private:
    BoundedMultiProducerRing<Entry, capacity> ring;
};

} // namespace kalvo::engine
