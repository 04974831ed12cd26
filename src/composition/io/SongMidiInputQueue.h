#pragma once

#include "base/BoundedMultiProducerRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace kalvo
{

/** The lock-free hand-over of MIDI from graph nodes to a song player.

    Any number of producers (the clock thread while the song plays, resets and
    panics from whichever thread runs them) push messages stamped with a song
    beat; exactly one consumer, the owning player's audio thread, takes them in
    order, through a BoundedMultiProducerRing whose push gives up after a few
    lost races instead of spinning. Nothing allocates after construction, so
    create it off the audio thread (it is about 2 MB) and share it.
*/
class SongMidiInputQueue
{
public:
    static constexpr int numCells = 2048;
    static constexpr int maxMessageBytes = 1024;
    static constexpr int maxPushAttempts = 16;

    struct Cell
    {
        uint64_t generation = 0;
        double beat = 0.0;
        int32_t size = 0;
        /** Non-zero for messages written during a flush (a node's reset or a panic). */
        uint8_t flushMark = 0;
        uint8_t data[maxMessageBytes] {};

        /** Allocates for a message longer than 8 bytes (system exclusive): the
            audio thread reads data and size instead. */
        juce::MidiMessage toMidiMessage() const;
    };

    SongMidiInputQueue() = default;

    //==============================================================================
    // Producers, any thread

    /** Queues a message; never blocks. Returns true when the message was queued.
        A drop sets the lost flag, except while the queue is disabled, when the
        message is dropped silently. */
    bool push (const juce::MidiMessage& message, double beat, uint8_t flushMark) noexcept;
    bool push (const uint8_t* data, int size, double beat, uint8_t flushMark) noexcept;

    /** Makes every message queued so far stale; the consumer discards it when taken. */
    void advanceGeneration() noexcept;

    /** Producers write only while the queue is enabled. */
    void setEnabled (bool shouldBeEnabled) noexcept;
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_acquire); }

    uint64_t getGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

    //==============================================================================
    // The consumer, audio thread only

    /** The next filled cell, or nullptr when the queue is empty. The cell stays
        queued (take() returns it again) until releaseTaken() is called, so a
        message meant for a later block can be left where it is. */
    const Cell* take() noexcept;

    /** Frees the cell that take() returned and moves on to the next one. */
    void releaseTaken() noexcept;

    /** Reads and clears the flag that a producer dropped a message. */
    bool takeLost() noexcept { return lost.exchange (false, std::memory_order_acq_rel); }
    bool hasLost() const noexcept { return lost.load (std::memory_order_acquire); }

    uint64_t getWritePosition() const noexcept { return cells.getWritePosition(); }
    uint64_t getReadPosition() const noexcept { return cells.getReadPosition(); }

private:
    void markLost() noexcept { lost.store (true, std::memory_order_release); }

    BoundedMultiProducerRing<Cell, numCells> cells;
    std::atomic<uint64_t> generation { 1 };
    std::atomic<bool> enabled { false };
    std::atomic<bool> lost { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongMidiInputQueue)
};

} // namespace kalvo
