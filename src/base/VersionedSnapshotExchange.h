#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kalvo
{

/** Hands immutable snapshots from the message thread to one real-time reader
    as numbered versions, without the reader ever locking, counting a
    reference or freeing memory.

    The message thread publishes each snapshot as a new version (ids count up
    from 1) and keeps every version until the reader has moved past it. The
    reader takes the newest version at the start of its work (acquire) and
    marks its id as used when done (markUsed); since it only ever moves to
    newer versions, a version older than the last one it used can no longer
    be reached, and releaseRetired frees exactly those.

    publish, releaseRetired and getNumVersions: message thread (one writer).
    acquire and markUsed: the reading thread, which may skip versions.
*/
template <typename Snapshot>
class VersionedSnapshotExchange
{
public:
    struct Version
    {
        juce::int64 id = 0;
        std::shared_ptr<const Snapshot> snapshot;
    };

    VersionedSnapshotExchange() = default;

    /** Publishes a new version (release store), then frees retired ones. Returns its id. */
    juce::int64 publish (std::shared_ptr<const Snapshot> snapshot)
    {
        auto version = std::make_unique<Version>();
        version->id = nextVersionId++;
        version->snapshot = std::move (snapshot);
        auto* published = version.get();
        versions.push_back (std::move (version));
        current.store (published, std::memory_order_release);
        releaseRetired();
        return published->id;
    }

    /** Frees every version that is not current and older than the last one used; returns how many. */
    int releaseRetired()
    {
        const auto* latest = current.load (std::memory_order_relaxed);
        const auto used = lastUsedVersionId.load (std::memory_order_acquire);
        const auto before = versions.size();
        versions.erase (std::remove_if (versions.begin(), versions.end(),
                                        [&] (const std::unique_ptr<Version>& v)
                                        { return v.get() != latest && v->id < used; }),
                        versions.end());
        return (int) (before - versions.size());
    }

    /** Reader: the newest version, or null before the first. Valid until markUsed of a newer one. */
    const Version* acquire() const noexcept { return current.load (std::memory_order_acquire); }

    /** Reader: the version it has finished with. */
    void markUsed (juce::int64 versionId) noexcept { lastUsedVersionId.store (versionId, std::memory_order_release); }

    juce::int64 getLastUsedVersionId() const noexcept { return lastUsedVersionId.load (std::memory_order_acquire); }
    int getNumVersions() const noexcept { return (int) versions.size(); }

private:
    std::vector<std::unique_ptr<Version>> versions;
    std::atomic<const Version*> current { nullptr };
    std::atomic<juce::int64> lastUsedVersionId { 0 };
    juce::int64 nextVersionId = 1;

    JUCE_DECLARE_NON_COPYABLE (VersionedSnapshotExchange)
};

} // namespace kalvo
