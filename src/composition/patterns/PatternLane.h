#pragma once

#include "composition/notes/ActiveNote.h"
#include "composition/patterns/LaneSettings.h"

#include <vector>

namespace kalvo
{

/** The runtime record of one pattern lane: the settings playback reads, a copy
    of the active state's, and where the lane stands.

    A step reads only the head of a lane that is off (its notes and the enabled flag), so
    that comes first; 32-byte alignment makes a lane 96 bytes, which keeps every lane's head
    within one cache line when the lanes start on a line. */
struct alignas (32) PatternLane
{
    enum Command : int
    {
        noCommand = 0,
        startLane = 1, // applied at the next whole beat
        stopLane = 2 // applied at the next whole beat
    };

    std::vector<ActiveNote> activeNotes;
    LaneSettings settings;
    int pendingCommand = noCommand;
    double position = 0.0; // beats of the pattern
    double previousPosition = 0.0;
    double bounceEdge = 0.0;
    bool movingForward = true;
    bool bounced = false;
};

} // namespace kalvo
