/*
 * Publishes snapshots for the audio thread and lets go of replaced ones elsewhere. A publish that
 * leaves something unreleased starts a timer, which retries every releasePollMs and stops itself
 * once nothing is left.
 */
#include "audio/samples/NodeAudioSnapshotExchange.h"

namespace kalvo
{

// Gives acquire a snapshot to dereference before a node has published one.
NodeAudioSnapshotExchange::NodeAudioSnapshotExchange() { publish (nullptr); }

// Ends the polling before the exchange that the callback uses is destroyed.
NodeAudioSnapshotExchange::~NodeAudioSnapshotExchange() { stopTimer(); }

void NodeAudioSnapshotExchange::publish (NodeAudioSnapshotPtr next)
{
    if (next == nullptr)
        next = getEmptyNodeAudioSnapshot();

    if (! exchange.publish (std::move (next)))
        startTimer (releasePollMs);
}

NodeAudioSnapshotPtr NodeAudioSnapshotExchange::getLatest() const
{
    auto latest = exchange.getLatest();
    return latest != nullptr ? latest : getEmptyNodeAudioSnapshot();
}

const NodeAudioSnapshot& NodeAudioSnapshotExchange::acquire() noexcept
{
    // The constructor published one; every publish after it names one too.
    return *exchange.acquire();
}

bool NodeAudioSnapshotExchange::releaseRetired() { return exchange.releaseRetired(); }

int NodeAudioSnapshotExchange::getNumHeld() const { return exchange.getNumHeld(); }

void NodeAudioSnapshotExchange::timerCallback()
{
    if (releaseRetired())
        stopTimer();
}

} // namespace kalvo
