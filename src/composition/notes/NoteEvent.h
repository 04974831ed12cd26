#pragma once

#include "composition/notes/Note.h"

#include <cmath>
#include <functional>
#include <limits>

namespace kalvo
{

/** What a note-producing node sends when a note starts or stops. The note-off of
    a note carries the same (already transformed) note values as its note-on. */
struct NoteEvent
{
    Note note; // the note as it sounds
    bool isNoteOn = true;
    double lanePosition = 0.0; // the emitting lane's playhead, in beats
    int lane = 0; // 0..3 for a pattern, 0..7 (drum lane) for a rhythm

    /** The beat of the clock's master lane at which the event is due; it stays with the
        event through routing and transformers (which move it when they delay the event)
        into the engine. NaN: as soon as it arrives (events that do not come from a step). */
    double dueBeat = std::numeric_limits<double>::quiet_NaN();

    bool hasDueBeat() const noexcept { return std::isfinite (dueBeat); }
};

/** A node's note output; delivered synchronously on the thread that produces
    the event (the clock thread during playback). */
using NoteEventCallback = std::function<void (const NoteEvent&)>;

} // namespace kalvo
