#pragma once

#include "base/BoundedMultiProducerRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo
{

class ModulationMatrix;

/** Short MIDI messages on their way to the modulation matrix: MIDI input
    callbacks (or any thread) push without locking or allocating, and the
    project's tick drains them into the matrix's event handlers. A message
    that does not fit is dropped. discardAll() makes the next drain throw away
    everything queued before it.
*/
class ModulationMidiQueue
{
public:
    static constexpr std::size_t capacity = 512;

    /** Any thread; false when the queue is full or the message is not a short one. */
    bool push (const juce::MidiMessage& message) noexcept;
    /** Any thread. */
    void discardAll() noexcept { discardFlag.store (true); }
    /** The consumer (the tick, under the graph lock): hands every queued message to the matrix. */
    void drainInto (ModulationMatrix& matrix) noexcept;

private:
    struct Cell
    {
        juce::uint8 bytes[3] {};
        int size = 0;
        double timestamp = 0.0;
    };

    BoundedMultiProducerRing<Cell, capacity> ring;
    std::atomic<bool> discardFlag { false };
};

} // namespace kalvo
