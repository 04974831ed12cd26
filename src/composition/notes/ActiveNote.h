#pragma once

#include "composition/notes/Note.h"

namespace kalvo
{

/** A note that a lane has picked up: waiting for its note-on (delay > 0) or sounding. */
struct ActiveNote
{
    Note note; // as it sounds, already transformed
    double remaining = 0.0; // beats until its note-off
    double delay = 0.0; // beats until its note-on; 0 or less once sounding
    int lane = 0; // the lane that plays it (the drum lane for a rhythm)

    bool isSounding() const noexcept { return delay <= 0.0; }
};

} // namespace kalvo
