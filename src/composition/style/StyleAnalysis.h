#pragma once

#include "composition/notes/Note.h"
#include "composition/style/StyleProfile.h"

#include <vector>

namespace kalvo
{

/** Duration class of a length in beats: 0 up to 0.375, 1 up to 0.75, 2 up to 1.5,
    3 up to 3, else 4 (standing for 0.25, 0.5, 1, 2 and 4 beats). */
int durationClass (double beats) noexcept;

/** The beat value that a duration class stands for. */
double durationClassBeats (int durationClass) noexcept;

/** Measures the style of a note list (at most its first 256 notes). Pure. */
StyleProfile analyzeNotes (const std::vector<Note>& notes);

/** Measures the rhythm, dynamics, pitches and phrase length of drum hits given
    as notes (one per hit: start, 0.25 beat, the lane's MIDI note, the hit's
    velocity); steps, transitions and contour stay fresh. A drum node hands its
    active state's hits in lane order. */
StyleProfile analyzeRhythmNotes (std::vector<Note> hitNotes);

/** Folds one note into a learner's profile. `history` holds the notes learned
    before it, oldest first; a transition is added once it holds `order` notes. */
void learnNote (StyleProfile& profile, const Note& note, const std::vector<Note>& history, int order);

/** Adds an observation to a key's list: an entry with the same pitch class and
    duration class counts up and averages its velocity, else it is appended. */
void mergeTransition (std::vector<TransitionEntry>& entries, const TransitionEntry& candidate);

} // namespace kalvo
