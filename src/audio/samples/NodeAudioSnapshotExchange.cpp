#include "audio/samples/NodeAudioSnapshotExchange.h"

#include <algorithm>

namespace kalvo
{

NodeAudioSnapshotExchange::NodeAudioSnapshotExchange() { publish (nullptr); }

NodeAudioSnapshotExchange::~NodeAudioSnapshotExchange() { stopTimer(); }

void NodeAudioSnapshotExchange::publish (NodeAudioSnapshotPtr next)
{
    if (next == nullptr)
        next = getEmptyNodeAudioSnapshot();

    const std::lock_guard<std::mutex> sl (lock);
    held.push_back (std::move (next));
    latest.store (held.back().get());

    if (! releaseRetiredLocked())
        startTimer (releasePollMs);
}

NodeAudioSnapshotPtr NodeAudioSnapshotExchange::getLatest() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return held.empty() ? getEmptyNodeAudioSnapshot() : held.back();
}

const NodeAudioSnapshot& NodeAudioSnapshotExchange::acquire() noexcept
{
    // Hazard slot: the snapshot named in inUse is not released while it stays there.
    for (;;)
    {
        const auto* candidate = latest.load();
        inUse.store (candidate);

        if (latest.load() == candidate)
            return *candidate;
    }
}

bool NodeAudioSnapshotExchange::releaseRetired()
{
    const std::lock_guard<std::mutex> sl (lock);
    return releaseRetiredLocked();
}

bool NodeAudioSnapshotExchange::releaseRetiredLocked()
{
    const auto* current = latest.load();
    const auto* used = inUse.load();

    // The latest stays last; a snapshot published twice is held once.
    std::vector<NodeAudioSnapshotPtr> kept;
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

int NodeAudioSnapshotExchange::getNumHeld() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int) held.size();
}

void NodeAudioSnapshotExchange::timerCallback()
{
    if (releaseRetired())
        stopTimer();
}

} // namespace kalvo
