#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kalvo
{

/** Hands immutable snapshots (shared, never changed once published) from the
    threads that make them to one real-time reader, which never takes a lock,
    counts a reference or frees memory.

    Ownership: the exchange keeps every snapshot it was given until the reader
    has moved past it. The reader names the snapshot it reads in a hazard slot;
    a replaced snapshot is released by a later publish or releaseRetired once
    the slot names another (or none), on the publishing side's thread.

    Threads: publish, getLatest, releaseRetired and getNumHeld on any thread
    but the reader's (a mutex orders them; they allocate). acquire and release
    on the reader's thread only: what acquire returns stays valid until the
    reader's next acquire or release. Nothing is ever dropped unread but a
    snapshot that was replaced before the reader looked.
*/
template <typename Snapshot>
class SnapshotExchange
{
public:
    using Ptr = std::shared_ptr<const Snapshot>;

    SnapshotExchange() = default;

    /** Publishing side: the reader's next acquire gets next (null: nothing). Returns
        whether nothing retired is still held (else releaseRetired later). */
    bool publish (Ptr next)
    {
        const std::lock_guard<std::mutex> sl (lock);
        const auto* raw = next.get();

        if (next != nullptr)
            held.push_back (std::move (next));

        latest.store (raw);
        return releaseRetiredLocked();
    }

    /** Publishing side: the snapshot published last (null for none). */
    Ptr getLatest() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        const auto* current = latest.load();

        for (auto it = held.rbegin(); it != held.rend(); ++it)
            if (it->get() == current)
                return *it;

        return {};
    }

    /** Publishing side: releases the replaced snapshots the reader no longer reads;
        true when none is left. */
    bool releaseRetired()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return releaseRetiredLocked();
    }

    /** How many snapshots are held (the latest and any not yet released). */
    int getNumHeld() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return (int) held.size();
    }

    /** Reader: the latest snapshot (null for none), marked in the hazard slot. With
        maxAttempts above 0 it gives up (null) after that many publishes raced it. */
    const Snapshot* acquire (int maxAttempts = 0) noexcept
    {
        for (int attempt = 0; maxAttempts <= 0 || attempt < maxAttempts; ++attempt)
        {
            const auto* candidate = latest.load();
            inUse.store (candidate);

            if (latest.load() == candidate)
                return candidate;
        }

        return nullptr;
    }

    /** Reader: done with what acquire returned. */
    void release() noexcept { inUse.store (nullptr); }

    SnapshotExchange (const SnapshotExchange&) = delete;
    SnapshotExchange& operator= (const SnapshotExchange&) = delete;

private:
    mutable std::mutex lock;
    std::vector<Ptr> held; // in publish order; the latest, when not null, is last
    std::atomic<const Snapshot*> latest { nullptr };
    std::atomic<const Snapshot*> inUse { nullptr };

    bool releaseRetiredLocked()
    {
        const auto* current = latest.load();
        const auto* used = inUse.load();

        // Newest first, so that a snapshot published twice is kept once, at its last place.
        std::vector<Ptr> kept;
        kept.reserve (2);

        for (auto it = held.rbegin(); it != held.rend(); ++it)
        {
            const auto* s = it->get();
            const bool wanted = s == current || s == used;
            const bool already = std::any_of (kept.begin(), kept.end(), [s] (const auto& k) { return k.get() == s; });

            if (wanted && ! already)
                kept.insert (kept.begin(), *it);
        }

        held = std::move (kept);
        return held.size() <= 1;
    }
};

} // namespace kalvo
