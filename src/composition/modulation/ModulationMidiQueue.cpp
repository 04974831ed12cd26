/*
 * Copies short MIDI messages into a lock-free ring from the pushing threads, and the consumer
 * empties that ring into the matrix on its own tick.
 */
#include "composition/modulation/ModulationMidiQueue.h"

#include "composition/modulation/ModulationMatrix.h"

namespace kalvo
{

bool ModulationMidiQueue::push (const juce::MidiMessage& message) noexcept
{
    const auto size = message.getRawDataSize();

    if (size < 1 || size > 3)
        return false;

    const auto* data = message.getRawData();
    const auto time = message.getTimeStamp();

    return ring.push (
        [&] (Cell& cell)
        {
            std::copy (data, data + size, cell.bytes);
            cell.size = size;
            cell.timestamp = time;
        });
}

void ModulationMidiQueue::drainInto (ModulationMatrix& matrix) noexcept
{
    // Read and cleared once, so a request arriving during the loop waits for the next drain.
    const auto discard = discardFlag.exchange (false);

    while (auto* cell = ring.front())
    {
        if (! discard)
            matrix.handleMidiBytes (cell->bytes, cell->size);

        ring.pop();
    }
}

} // namespace kalvo
