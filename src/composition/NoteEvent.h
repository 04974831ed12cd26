#pragma once

#include "composition/Note.h"

#include <functional>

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
};

/** A node's note output; delivered synchronously on the thread that produces
    the event (the clock thread during playback). */
using NoteEventCallback = std::function<void (const NoteEvent&)>;

} // namespace kalvo
