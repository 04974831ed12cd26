#pragma once

#include "engine/dsp/StereoGainRamp.h"

namespace kalvo::engine
{

/** A track's volume for this block, and whether it still waits to be applied
    where the track's buffer is read rather than in place. */
struct PendingGain
{
    StereoGainRamp ramp;
    bool pending = false;

    /** What a reader of one side must still scale it by. */
    float gainFor (int side) const noexcept { return pending ? ramp.end[side] : 1.0f; }
    bool isSteady() const noexcept { return ! pending || (ramp.isSteady (0) && ramp.isSteady (1)); }
};

} // namespace kalvo::engine
