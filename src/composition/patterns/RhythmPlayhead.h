#pragma once

namespace kalvo
{

/** Where a rhythm's playhead stands, for display. */
struct RhythmPlayhead
{
    double progress = 0.0; // 0..1 of the state's length
    int soundingCount = 0;
};

} // namespace kalvo
