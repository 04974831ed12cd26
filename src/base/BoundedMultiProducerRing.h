#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kalvo
{

/** A bounded lock-free ring of fixed cells: any number of producers, exactly
    one consumer.

    Each cell carries a sequence number: equal to the write position while the
    cell is free for it, position + 1 once filled. Producers contend only on
    the write position (compare-and-swap) and publish a cell with the final
    store of its sequence; the consumer frees a cell by moving its sequence one
    lap on. Nothing allocates after construction and nothing blocks, so any
    thread may push, the audio thread included.

    Capacity: numCells cells (a power of two). Full: push returns false and the
    item is the producer's to drop or count; nothing is overwritten. Cell is the
    payload type; it must be default-constructible and is written in place by
    the producer's writer function, read in place by the consumer.
*/
template <typename Cell, std::size_t numCells>
class BoundedMultiProducerRing
{
public:
    static_assert (numCells > 0 && (numCells & (numCells - 1)) == 0, "the cell count must be a power of two");
    static constexpr std::size_t capacity = numCells;

    BoundedMultiProducerRing() noexcept
    {
        for (std::size_t i = 0; i < numCells; ++i)
            slots[i].sequence.store (i, std::memory_order_relaxed);
    }

    /** Any thread: claims a free cell, lets writeCell (Cell&) fill it and publishes it.
        Gives up when the ring is full or, with maxLostRaces above 0, after that many
        races lost to other producers. Returns whether the cell was published. */
    template <typename Writer>
    bool push (Writer&& writeCell, int maxLostRaces = 0) noexcept
    {
        auto position = writePosition.load (std::memory_order_relaxed);

        for (int lost = 0; maxLostRaces <= 0 || lost < maxLostRaces;)
        {
            auto& slot = slots[position & indexMask];
            const auto difference = (std::int64_t) (slot.sequence.load (std::memory_order_acquire) - position);

            if (difference < 0)
                return false; // full: the consumer has not freed this cell from the last lap

            if (difference > 0)
            {
                position = writePosition.load (std::memory_order_relaxed);
                ++lost;
                continue;
            }

            if (writePosition.compare_exchange_strong (position, position + 1, std::memory_order_relaxed))
            {
                writeCell (slot.cell);
                slot.sequence.store (position + 1, std::memory_order_release);
                return true;
            }

            ++lost; // position now holds where another producer left it
        }

        return false;
    }

    /** Consumer only: the oldest published cell, or null. It stays queued until pop(). */
    Cell* front() noexcept
    {
        auto& slot = slots[readPosition & indexMask];
        return slot.sequence.load (std::memory_order_acquire) == readPosition + 1 ? &slot.cell : nullptr;
    }

    /** Consumer only: frees the cell front() returned; nothing when the ring is empty. */
    void pop() noexcept
    {
        auto& slot = slots[readPosition & indexMask];

        if (slot.sequence.load (std::memory_order_acquire) != readPosition + 1)
            return;

        slot.sequence.store (readPosition + numCells, std::memory_order_release);
        ++readPosition;
        publishedReadPosition.store (readPosition, std::memory_order_release);
    }

    /** Any thread: positions counted since construction (for diagnostics and tests). */
    std::uint64_t getWritePosition() const noexcept { return writePosition.load (std::memory_order_acquire); }
    std::uint64_t getReadPosition() const noexcept { return publishedReadPosition.load (std::memory_order_acquire); }

private:
    static constexpr std::uint64_t indexMask = numCells - 1;

    struct Slot
    {
        std::atomic<std::uint64_t> sequence { 0 };
        Cell cell;
    };

    std::array<Slot, numCells> slots;
    alignas (64) std::atomic<std::uint64_t> writePosition { 0 };
    alignas (64) std::uint64_t readPosition = 0; // the consumer's own
    std::atomic<std::uint64_t> publishedReadPosition { 0 };

    BoundedMultiProducerRing (const BoundedMultiProducerRing&) = delete;
    BoundedMultiProducerRing& operator= (const BoundedMultiProducerRing&) = delete;
};

} // namespace kalvo
