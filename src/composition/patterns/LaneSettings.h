#pragma once

namespace kalvo
{

/** The settings of one pattern lane within a state. */
struct LaneSettings
{
    enum Direction : int
    {
        forward = 0,
        reverse = 1,
        pingPong = 2
    };

    bool enabled = false; // lane 0 of a default state is enabled
    float speedRatio = 1.0f; // multiplier on the beats the lane advances by
    int direction = forward;
    int pitchOffset = 0; // semitones added to every note
    bool inverted = false; // pitch mirrored as 120 - pitch
    float velocityScale = 1.0f;
    bool looping = true; // wraps at the loop end; otherwise plays the region once
};

} // namespace kalvo
