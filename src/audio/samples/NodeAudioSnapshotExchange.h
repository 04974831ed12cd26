#pragma once

#include "audio/samples/NodeAudioSnapshot.h"
#include "base/SnapshotExchange.h"

#include <juce_events/juce_events.h>


namespace kalvo
{

/** Hands snapshots from the threads that publish them to a plug-in's audio
    thread without the audio thread ever taking a lock, counting a reference
    or freeing memory.

    A SnapshotExchange keeps every snapshot it handed over until the audio
    thread has moved past it; replaced snapshots are released by the next
    publish or by a timer on the message thread once the audio thread reads a
    newer one. There is always a snapshot: null publishes the empty one.

    publish, getLatest and releaseRetired: any thread but the audio thread (a
    mutex orders the publishers). acquire: the audio thread only, once at the
    start of each block; the reference it returns stays valid until the next.
*/
class NodeAudioSnapshotExchange : private juce::Timer
{
public:
    NodeAudioSnapshotExchange();
    ~NodeAudioSnapshotExchange() override;

    /** Null publishes the empty snapshot. */
    void publish (NodeAudioSnapshotPtr);
    NodeAudioSnapshotPtr getLatest() const;

    /** Audio thread. */
    const NodeAudioSnapshot& acquire() noexcept;

    /** Releases the replaced snapshots the audio thread no longer reads; true when none is left. */
    bool releaseRetired();

    /** How many snapshots are held (the latest and any not yet released). */
    int getNumHeld() const;

private:
    SnapshotExchange<NodeAudioSnapshot> exchange;

    void timerCallback() override;

    static constexpr int releasePollMs = 50;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeAudioSnapshotExchange)
};

} // namespace kalvo
