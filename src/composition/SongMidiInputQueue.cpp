/*
 * A ring of cells that lets several producers hand MIDI messages to one consumer without a lock.
 * Each cell's sequence number says whose turn it is: equal to a position, it is free for that
 * write; one higher, it is ready to read. The consumer calls take, uses the cell, then calls
 * releaseTaken.
 */
#include "composition/SongMidiInputQueue.h"

#include <cmath>
#include <cstring>

namespace kalvo
{

// Masking replaces a modulo: with 8 cells the mask would be 7 and position 9 would land in cell 1.
// This works only for a power of two.
static constexpr uint64_t cellIndexMask = SongMidiInputQueue::numCells - 1;
static_assert ((SongMidiInputQueue::numCells & cellIndexMask) == 0, "the cell count must be a power of two");

juce::MidiMessage SongMidiInputQueue::Cell::toMidiMessage() const { return juce::MidiMessage (data, size, 0.0); }

SongMidiInputQueue::SongMidiInputQueue()
{
    // Cell i starts out free for write number i.
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}

bool SongMidiInputQueue::push (const juce::MidiMessage& message, double beat, uint8_t flushMark) noexcept
{
    return push (message.getRawData(), message.getRawDataSize(), beat, flushMark);
}

bool SongMidiInputQueue::push (const uint8_t* data, int size, double beat, uint8_t flushMark) noexcept
{
    // A disabled queue refuses the message without counting it as lost, unlike the failures below.
    if (! isEnabled())
        return false;

    if (data == nullptr || size < 1 || size > maxMessageBytes || ! std::isfinite (beat))
    {
        markLost();
        return false;
    }

    const auto gen = generation.load (std::memory_order_acquire);
    auto pos = writePosition.load (std::memory_order_relaxed);

    for (int attempt = 0; attempt < maxPushAttempts; ++attempt)
    {
        auto& cell = cells[pos & cellIndexMask];
        const auto seq = cell.sequence.load (std::memory_order_acquire);
        // The signed difference tells the cases apart: 0 is free, negative is still occupied from
        // the last lap, positive means another producer has already claimed this position.
        const auto d = (int64_t) (seq - pos);

        if (d < 0)
            break; // full: the consumer has not freed this cell from the previous lap

        if (d > 0)
        {
            pos = writePosition.load (std::memory_order_relaxed);
            continue;
        }

        // Success makes this producer the cell's sole owner. The consumer still ignores the cell,
        // because its sequence has not changed yet.
        if (writePosition.compare_exchange_strong (pos, pos + 1, std::memory_order_relaxed))
        {
            cell.generation = gen;
            cell.beat = beat;
            cell.size = size;
            cell.flushMark = flushMark;
            std::memcpy (cell.data, data, (size_t) size);
            // Must come last: the release store pairs with the acquire in take, so the consumer
            // sees every field written above.
            cell.sequence.store (pos + 1, std::memory_order_release);
            return true;
        }
        // pos now holds the position another producer left behind
    }

    // Reached when the ring is full or the attempts run out; retries are bounded so that a
    // producer cannot spin forever.
    markLost();
    return false;
}

// Later pushes carry the new number while queued cells keep theirs, so the two can be told apart.
void SongMidiInputQueue::advanceGeneration() noexcept { generation.fetch_add (1, std::memory_order_acq_rel); }

void SongMidiInputQueue::setEnabled (bool shouldBeEnabled) noexcept
{
    enabled.store (shouldBeEnabled, std::memory_order_release);
}

// Does not advance the read position, so repeated calls return the same cell. The pointer refers
// into the ring and must not be used after releaseTaken, when a producer may overwrite it.
const SongMidiInputQueue::Cell* SongMidiInputQueue::take() noexcept
{
    const auto pos = readPosition.load (std::memory_order_relaxed);
    auto& cell = cells[pos & cellIndexMask];

    if (cell.sequence.load (std::memory_order_acquire) != pos + 1)
        return nullptr;

    return &cell;
}

void SongMidiInputQueue::releaseTaken() noexcept
{
    const auto pos = readPosition.load (std::memory_order_relaxed);
    auto& cell = cells[pos & cellIndexMask];

    if (cell.sequence.load (std::memory_order_acquire) != pos + 1)
        return; // nothing was taken

    // Frees the cell for the next lap: with 8 cells, the one read at position 0 gets sequence 8,
    // which the producer at position 8 waits for.
    cell.sequence.store (pos + (uint64_t) numCells, std::memory_order_release);
    readPosition.store (pos + 1, std::memory_order_release);
}

} // namespace kalvo
