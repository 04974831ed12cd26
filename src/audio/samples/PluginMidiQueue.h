#pragma once

#include "base/BoundedMultiProducerRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace kalvo
{

/** The MIDI that reaches a sample plug-in from the note router (clock thread)
    and the note preview (message thread): a ring of 256 short messages.

    Writers share a multi-producer ring and never wait for the audio thread or
    each other: a message of more than three bytes, an empty one, or one that
    finds the ring full is dropped and counted. The audio thread drains it.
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
        // What waits now; messages pushed meanwhile wait for the next drain.
        for (auto waiting = cells.getWritePosition() - cells.getReadPosition(); waiting > 0; --waiting)
        {
            const auto* cell = cells.front();

            if (cell == nullptr)
                break;

            handleCell (*cell, handle);
            cells.pop();
        }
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

    BoundedMultiProducerRing<Cell, (std::size_t) capacity> cells;
    std::atomic<int> dropped { 0 };
};

} // namespace kalvo
