#pragma once

#include "base/BoundedMultiProducerRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <limits>

namespace kalvo::engine
{

/** Live MIDI on its way to a track: many producers (clock thread, message
    thread), one consumer (the audio thread). Bounded and lock-free; a push
    never blocks and fails when the queue is full.

    Each message carries the time it is due, so that the consumer can place it
    at its sample: on the device clock's time line (DeviceClock) for playback,
    and as an edit beat for offline renders. The consumer moves what arrives
    into a store of its own, where messages due in a later block wait.
*/
class LiveMidiQueue
{
public:
    static constexpr int capacity = 1024;
    static constexpr int maxHeld = 1024;
    static constexpr int maxMessageBytes = 8;

    /** When a message is due. NaN parts mean: the device time it was sent at
        (filled in by the track), and at once in offline renders. */
    struct DueTime
    {
        double deviceMs = std::numeric_limits<double>::quiet_NaN();
        double editBeat = std::numeric_limits<double>::quiet_NaN();
    };

    struct Entry
    {
        DueTime due;
        juce::uint32 sourceID = 0;
        int numBytes = 0;
        juce::uint8 data[maxMessageBytes] {};
    };

    /** Any thread. False when the message is empty, too long or the queue is full. */
    bool push (const juce::MidiMessage&, DueTime due, juce::uint32 sourceID = 0) noexcept;

    //==============================================================================
    // The consumer, audio thread only

    /** Whether anything may wait, held or pushed: a track with no MIDI costs one look. */
    bool hasPending() const noexcept { return numHeld > 0 || pushed.load (std::memory_order_relaxed); }

    /** Moves what producers pushed into the held store, as far as it has room. */
    void collect() noexcept;

    /** Offers every held message, oldest first, to takeIfDue (const Entry&) -> bool;
        those it takes (returns true for) leave the store, the rest keep their order. */
    template <typename Taker>
    void takeDue (Taker&& takeIfDue) noexcept
    {
        int kept = 0;

        for (int i = 0; i < numHeld; ++i)
        {
            if (! takeIfDue (held[(size_t) i]))
                held[(size_t) kept++] = held[(size_t) i];
        }

        numHeld = kept;
    }

    int getNumHeld() const noexcept { return numHeld; }

    /** Drops the held messages (what was pushed since the last collect stays). */
    void discardHeld() noexcept { numHeld = 0; }

    /** Drops everything waiting, pushed or held. */
    void discardAll() noexcept;

private:
    // The first line holds what an idle look reads. A producer raises `pushed` after its
    // push; collect lowers it before it drains the ring.
    std::atomic<bool> pushed { false };
    int numHeld = 0;
    BoundedMultiProducerRing<Entry, capacity> ring;
    std::array<Entry, maxHeld> held {};
};

} // namespace kalvo::engine
