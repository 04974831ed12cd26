#pragma once

namespace kalvo
{

/** Starts and stops what the project plays, and says where it stands, as the
    collaborators that drive playback see it; it also runs an offline render of
    the live project. The project implements it.

    An offline render: beginOfflineRender stops playback and plays from beat 0
    with the clock moved only by advanceClockForRender, once before each block
    with the end of that block in edit seconds; play, stop and rewind requests
    are ignored until endOfflineRender.

    Threads: isPlaying and getCurrentBeat anywhere; the rest on the message thread.
*/
class Transport
{
public:
    virtual ~Transport() = default;

    virtual void play() = 0;
    /** Plays from that many beats before bar 1, counting in; without beats (or while
        Link shares start and stop) as play. */
    virtual void playWithCountIn (double beats) = 0;
    virtual void stop() = 0;
    /** Back to beat 0. */
    virtual void rewind() = 0;
    virtual bool isPlaying() const noexcept = 0;
    /** The clock's position in beats (negative during a count-in). */
    virtual double getCurrentBeat() const noexcept = 0;

    /** The beat playback ends at (the end of its song or arrangement), brought up
        to date first; 0 or less when it plays on without an end. */
    virtual double findPlaybackEnd() = 0;
    virtual void beginOfflineRender() = 0;
    virtual void advanceClockForRender (double editSeconds) = 0;
    virtual void endOfflineRender() = 0;
};

} // namespace kalvo
