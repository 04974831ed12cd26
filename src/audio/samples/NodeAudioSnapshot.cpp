/*
 * Cleans up slice marker lists and keeps one shared empty snapshot that the lookups fall back to,
 * so their callers never have to test for null.
 */
#include "audio/samples/NodeAudioSnapshot.h"

#include <algorithm>

namespace kalvo
{

void NodeAudioSnapshot::sanitiseMarkers (std::vector<std::int64_t>& markers, std::int64_t numFrames)
{
    for (auto& m : markers)
        m = numFrames > 0 ? juce::jlimit ((std::int64_t) 0, numFrames - 1, m) : juce::jmax ((std::int64_t) 0, m);

    // std::unique removes only neighbouring repeats, so the sort has to come first. Clamping can
    // create repeats too: with 100 frames, 150, -5 and 120 become 99, 0 and 99, and end as 0 and
    // 99.
    std::sort (markers.begin(), markers.end());
    markers.erase (std::unique (markers.begin(), markers.end()), markers.end());
}

const NodeAudioSnapshotPtr& getEmptyNodeAudioSnapshot()
{
    static const NodeAudioSnapshotPtr empty = std::make_shared<const NodeAudioSnapshot>();
    return empty;
}

NodeAudioSnapshotHolder::NodeAudioSnapshotHolder() : snapshot (getEmptyNodeAudioSnapshot()) {}

void NodeAudioSnapshotHolder::store (NodeAudioSnapshotPtr next)
{
    snapshot.store (next != nullptr ? std::move (next) : getEmptyNodeAudioSnapshot());
}

NodeAudioSnapshotPtr NodeAudioSnapshotHolder::load() const
{
    auto current = snapshot.load();
    return current != nullptr ? current : getEmptyNodeAudioSnapshot();
}

NodeAudioSnapshotPtr loadAudioSnapshot (const NodeAudioSnapshotHolder* holder)
{
    return holder != nullptr ? holder->load() : getEmptyNodeAudioSnapshot();
}

} // namespace kalvo
