#pragma once

namespace kalvo
{

/** Asks for the playback graph to be rebuilt after a change of tracks, plug-ins
    or their routing. The request may be deferred (no audio device running, a
    batch of graph edits) but is never lost. The project implements it.

    Threads: message thread.
*/
class PlaybackRebuildRequester
{
public:
    virtual ~PlaybackRebuildRequester() = default;

    virtual void rebuildPlaybackGraph() = 0;
};

} // namespace kalvo
