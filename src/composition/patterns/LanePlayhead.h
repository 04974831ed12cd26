#pragma once

namespace kalvo
{

/** Where a pattern lane stands, for display. */
struct LanePlayhead
{
    double progress = 0.0; // 0..1 of the state's length
    int soundingCount = 0; // waiting notes included
    bool movingForward = true;
};

} // namespace kalvo
