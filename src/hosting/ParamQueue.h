#pragma once

#include "hosting/ClapAbi.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace juce::juce_clap_helpers
{

/** A coalescing hand-off of parameter values, keyed by CLAP parameter id, from
    any number of writers to one reader.

    Writers (any thread, the audio thread included) never lock or allocate: each
    id owns a slot of a fixed table, a write merges into the slot's pending value
    and, when the slot was idle, queues it once. The reader takes every queued
    slot with consume(). Between two consumes only the merged value per id
    survives, so several writes of one id arrive as one.

    V says how values pack into 64 bits and merge:
      static uint64_t merge (uint64_t pendingBits, const V& incoming);
      static V unpack (uint64_t bits);
      static constexpr bool resetOnConsume;  // pending bits start again from 0
      static bool isEmpty (const V&);         // nothing to deliver
*/
template <typename V>
class ParamQueue
{
public:
    /** capacity: the most distinct ids the queue will ever hold (a power of two is used). */
    explicit ParamQueue (int maxIds = defaultMaxIds)
        : capacity ((uint32_t) nextPowerOfTwo (jmax (16, maxIds * 2))), slots (new Slot[capacity]),
          ring (new Cell[capacity])
    {
        for (uint32_t i = 0; i < capacity; ++i)
            ring[i].sequence.store (i, std::memory_order_relaxed);
    }

    /** Any thread. Merges the value into the id's slot; the cookie is kept with the id. */
    void write (clap_id id, const V& value, void* cookie = nullptr) noexcept
    {
        auto* slot = findOrClaim (id);

        if (slot == nullptr)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        if (cookie != nullptr)
            slot->cookie.store (cookie, std::memory_order_relaxed);

        auto bits = slot->bits.load (std::memory_order_relaxed);
        while (! slot->bits.compare_exchange_weak (bits, V::merge (bits, value), std::memory_order_release,
                                                   std::memory_order_relaxed))
        {
        }

        if (! slot->pending.exchange (true, std::memory_order_acq_rel))
            enqueue ((uint32_t) (slot - slots.get()));
    }

    /** The reader's thread: calls fn (id, value, cookie) for every queued id. True when any was read. */
    template <typename Function>
    bool consume (Function&& fn) noexcept
    {
        bool any = false;
        uint32_t index = 0;

        while (dequeue (index))
        {
            auto& slot = slots[index];
            slot.pending.store (false, std::memory_order_seq_cst);
            const auto bits = V::resetOnConsume ? slot.bits.exchange (0, std::memory_order_acq_rel)
                                                : slot.bits.load (std::memory_order_acquire);
            const auto value = V::unpack (bits);

            if (V::isEmpty (value))
                continue;

            any = true;
            fn (slot.id.load (std::memory_order_relaxed), value, slot.cookie.load (std::memory_order_relaxed));
        }

        return any;
    }

    /** True while some write waits for consume (a hint: writers may add more at any time). */
    bool hasPending() const noexcept
    {
        return enqueuePos.load (std::memory_order_acquire) != dequeuePos.load (std::memory_order_relaxed);
    }

    /** Writes refused because the table was full. */
    int getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

    static constexpr int defaultMaxIds = 4096;

private:
    struct Slot
    {
        std::atomic<clap_id> id { CLAP_INVALID_ID };
        std::atomic<bool> pending { false };
        std::atomic<uint64_t> bits { 0 };
        std::atomic<void*> cookie { nullptr };
    };

    struct Cell
    {
        std::atomic<uint32_t> sequence { 0 };
        uint32_t slotIndex = 0;
    };

    Slot* findOrClaim (clap_id id) noexcept
    {
        if (id == CLAP_INVALID_ID)
            return nullptr;

        auto index = (id * 2654435761u) & (capacity - 1);

        for (uint32_t probes = 0; probes < capacity; ++probes, index = (index + 1) & (capacity - 1))
        {
            auto& slot = slots[index];
            auto current = slot.id.load (std::memory_order_acquire);

            if (current == id)
                return &slot;

            if (current == CLAP_INVALID_ID)
            {
                if (slot.id.compare_exchange_strong (current, id, std::memory_order_acq_rel))
                    return &slot;

                if (current == id)
                    return &slot;
            }
        }

        return nullptr;
    }

    // A bounded multi-producer queue of slot indices; a slot is queued at most once
    // while pending, so it never overflows.
    void enqueue (uint32_t slotIndex) noexcept
    {
        auto pos = enqueuePos.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = ring[pos & (capacity - 1)];
            const auto seq = cell.sequence.load (std::memory_order_acquire);
            const auto diff = (int32_t) (seq - pos);

            if (diff == 0)
            {
                if (enqueuePos.compare_exchange_weak (pos, pos + 1, std::memory_order_relaxed))
                {
                    cell.slotIndex = slotIndex;
                    cell.sequence.store (pos + 1, std::memory_order_release);
                    return;
                }
            }
            else if (diff < 0)
            {
                dropped.fetch_add (1, std::memory_order_relaxed);
                return;
            }
            else
            {
                pos = enqueuePos.load (std::memory_order_relaxed);
            }
        }
    }

    bool dequeue (uint32_t& slotIndex) noexcept
    {
        const auto pos = dequeuePos.load (std::memory_order_relaxed);
        auto& cell = ring[pos & (capacity - 1)];
        const auto seq = cell.sequence.load (std::memory_order_acquire);

        if ((int32_t) (seq - (pos + 1)) < 0)
            return false;

        slotIndex = cell.slotIndex;
        cell.sequence.store (pos + capacity, std::memory_order_release);
        dequeuePos.store (pos + 1, std::memory_order_relaxed);
        return true;
    }

    const uint32_t capacity;
    std::unique_ptr<Slot[]> slots;
    std::unique_ptr<Cell[]> ring;
    std::atomic<uint32_t> enqueuePos { 0 };
    std::atomic<uint32_t> dequeuePos { 0 }; // the reader's alone
    std::atomic<int> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (ParamQueue)
};

} // namespace juce::juce_clap_helpers
