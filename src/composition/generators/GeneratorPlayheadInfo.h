#pragma once

namespace kalvo
{

/** What the canvas shows of a running Generator. */
struct GeneratorPlayheadInfo
{
    double progress = 0.0; // 0..1 through the active rhythm style's cycle
    int activeNotes = 0; // notes scheduled or sounding
};

} // namespace kalvo
