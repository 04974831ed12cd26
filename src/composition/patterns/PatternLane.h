#pragma once

#include "composition/notes/ActiveNote.h"
#include "composition/patterns/LaneSettings.h"

#include <vector>

namespace kalvo
{

/** The runtime record of one pattern lane: the settings playback reads, a copy
    of the active state's, and where the lane stands. */
struct PatternLane
{
    enum Command : int
    {
        noCommand = 0,
        startLane = 1, // applied at the next whole beat
        stopLane = 2 // applied at the next whole beat
    };

    LaneSettings settings;
    int pendingCommand = noCommand;
    double position = 0.0; // beats of the pattern
    double previousPosition = 0.0;
    bool movingForward = true;
    bool bounced = false;
    double bounceEdge = 0.0;
    std::vector<ActiveNote> activeNotes;
};

} // namespace kalvo
