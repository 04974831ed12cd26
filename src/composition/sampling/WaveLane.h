#pragma once

#include <atomic>

namespace kalvo
{

/** One of a Waveform node's four lanes: a looping playback of the node's file
    at its own speed, direction and gain. Lane positions are in beats of the file.

    The editor writes the settings and the pending toggle on the message thread
    while the node's advance reads them, carries the toggle out and moves the
    playhead on the clock thread: every field is an atomic of its own. Each is a
    value by itself (relaxed), and the toggle is taken with one exchange. */
struct WaveLane
{
    enum PendingAction : int
    {
        none = 0,
        start = 1,
        stop = 2
    };

    WaveLane() = default;
    /** Field by field: each value arrives whole, the lane is not one snapshot. */
    WaveLane (const WaveLane& other) noexcept { *this = other; }
    WaveLane& operator= (const WaveLane& other) noexcept
    {
        enabled.store (other.enabled.load());
        pendingAction.store (other.pendingAction.load());
        speedRatio.store (other.speedRatio.load());
        direction.store (other.direction.load());
        gainScale.store (other.gainScale.load());
        looping.store (other.looping.load());
        playhead.store (other.playhead.load());
        return *this;
    }

    std::atomic<bool> enabled { false };
    /** Carried out at the next whole beat. */
    std::atomic<int> pendingAction { none };
    /** Playback speed relative to the file's own tempo. */
    std::atomic<float> speedRatio { 1.0f };
    /** 0 forward, 1 reverse. */
    std::atomic<int> direction { 0 };
    std::atomic<float> gainScale { 1.0f };
    std::atomic<bool> looping { true };
    /** Moved by the clock thread; set to the loop start when the lane switches on. */
    std::atomic<double> playhead { 0.0 };
};

} // namespace kalvo
