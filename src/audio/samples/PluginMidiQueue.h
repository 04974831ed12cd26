#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace kalvo
{

/** The MIDI that reaches a sample plug-in from the note router (clock thread)
    and the note preview (message thread): a ring of 256 short messages.

    Writers are serialised by a spin lock and never wait for the audio thread:
    a message of more than three bytes, an empty one, or one that finds the
    ring full is dropped and counted. The audio thread drains without a lock.
*/
class PluginMidiQueue
{
public:
    static constexpr int capacity = 256;

    /** Clock or message thread; false when the message was dropped. */
    bool push (const juce::MidiMessage&) noexcept;

    /** Audio thread: hands every waiting message to the handler, in order, and frees their cells. */
    template <typename Handler>
    void drain (Handler&& handle) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);

        for (int i = 0; i < size1; ++i)
            handleCell (cells[(size_t) (start1 + i)], handle);

        for (int i = 0; i < size2; ++i)
            handleCell (cells[(size_t) (start2 + i)], handle);

        fifo.finishedRead (size1 + size2);
    }

    int getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    struct Cell
    {
        juce::uint8 bytes[3] {};
        juce::uint8 length = 0;
    };

    template <typename Handler>
    static void handleCell (const Cell& cell, Handler& handle) noexcept
    {
        // Three bytes or fewer: JUCE keeps the message inline, nothing is allocated.
        handle (juce::MidiMessage (cell.bytes, (int) cell.length, 0.0));
    }

    juce::SpinLock writeLock;
    // A juce::AbstractFifo keeps one cell free: one more than the capacity.
    juce::AbstractFifo fifo { capacity + 1 };
    std::array<Cell, capacity + 1> cells;
    std::atomic<int> dropped { 0 };
};

} // namespace kalvo
