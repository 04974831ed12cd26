/*
 * Copies MIDI messages into a ring of fixed-size cells for one consumer, stamping each with its
 * beat, flush mark and the current generation. advanceGeneration removes nothing; it puts the
 * stamps of queued cells out of date so that the consumer can tell them apart.
 */
#include "composition/io/SongMidiInputQueue.h"

#include <cmath>
#include <cstring>

namespace kalvo
{

juce::MidiMessage SongMidiInputQueue::Cell::toMidiMessage() const { return juce::MidiMessage (data, size, 0.0); }

bool SongMidiInputQueue::push (const juce::MidiMessage& message, double beat, uint8_t flushMark) noexcept
{
    return push (message.getRawData(), message.getRawDataSize(), beat, flushMark);
}

bool SongMidiInputQueue::push (const uint8_t* data, int size, double beat, uint8_t flushMark) noexcept
{
    if (! isEnabled())
        return false;

    // A message that can't be stored counts as lost, so the consumer can learn of the gap through
    // takeLost.
    if (data == nullptr || size < 1 || size > maxMessageBytes || ! std::isfinite (beat))
    {
        markLost();
        return false;
    }

    // Read before the cell is filled, so a message that races with advanceGeneration may carry the
    // old number and go stale with the rest.
    const auto gen = generation.load (std::memory_order_acquire);

    const bool queued = cells.push (
        [&] (Cell& cell)
        {
            cell.generation = gen;
            cell.beat = beat;
            cell.size = size;
            cell.flushMark = flushMark;
            std::memcpy (cell.data, data, (size_t) size);
        },
        maxPushAttempts);
    if (! queued)
        markLost();

    return queued;
}

void SongMidiInputQueue::advanceGeneration() noexcept { generation.fetch_add (1, std::memory_order_acq_rel); }

void SongMidiInputQueue::setEnabled (bool shouldBeEnabled) noexcept
{
    enabled.store (shouldBeEnabled, std::memory_order_release);
}

const SongMidiInputQueue::Cell* SongMidiInputQueue::take() noexcept { return cells.front(); }

void SongMidiInputQueue::releaseTaken() noexcept { cells.pop(); }

} // namespace kalvo
