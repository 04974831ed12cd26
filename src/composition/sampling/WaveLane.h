#pragma once

namespace kalvo
{

/** One of a Waveform node's four lanes: a looping playback of the node's file
    at its own speed, direction and gain. Lane positions are in beats of the file. */
struct WaveLane
{
    enum PendingAction : int
    {
        none = 0,
        start = 1,
        stop = 2
    };

    bool enabled = false;
    /** Carried out at the next whole beat. */
    int pendingAction = none;
    /** Playback speed relative to the file's own tempo. */
    float speedRatio = 1.0f;
    /** 0 forward, 1 reverse. */
    int direction = 0;
    float gainScale = 1.0f;
    bool looping = true;
    double playhead = 0.0;
};

} // namespace kalvo
