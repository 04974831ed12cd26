#pragma once

#include <cstddef>
#include <array>
#include <atomic>

namespace kalvo
{

/** Hands a plain record from one writing thread to one reading thread without
    waiting: three slots, one owned by each side and one shared. The reader always
    gets the newest record written and never a half-written one.

    Capacity: one record in flight. Full: a record that is overwritten before the
    reader looks is simply lost (the newest wins), so it suits state and meters,
    never events that must all arrive (a ring or a FIFO does).
    Ownership: the exchange holds three copies; Record is copied in and out.
    Threads: write on the writing thread only; read on the reading thread only
    (or another thread while the reader is known not to run). Neither allocates
    nor waits, so either side may be the audio thread.
*/
template <typename Record>
class ThreeSlotExchange
{
public:
    explicit ThreeSlotExchange (const Record& initial = {}) : slots { initial, initial, initial } {}

    void write (const Record& r) noexcept
    {
        slots[(size_t) writerIndex] = r;
        writerIndex = shared.exchange (writerIndex | freshBit) & indexMask;
    }

    /** Copies the newest unread record into `out`; false (and `out` untouched) when none. */
    bool read (Record& out) noexcept
    {
        if ((shared.load() & freshBit) == 0)
            return false;

        readerIndex = shared.exchange (readerIndex) & indexMask;
        out = slots[(size_t) readerIndex];
        return true;
    }

private:
    static constexpr int indexMask = 3, freshBit = 4;

    std::array<Record, 3> slots;
    int writerIndex = 0, readerIndex = 1;
    std::atomic<int> shared { 2 };
};

} // namespace kalvo
