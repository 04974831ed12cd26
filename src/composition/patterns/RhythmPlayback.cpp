/*
 * Moves the playhead through the loop and turns the hits it passes into timed note events. Each
 * advance wraps the position, ends hits whose time has run out, then emits those between the
 * previous and the new position. A started hit waits in activeNotes until its remaining beats are
 * used up or flushNotes ends it.
 */
#include "composition/patterns/Rhythm.h"

#include "composition/patterns/LoopWrapping.h"

namespace kalvo
{

namespace
{
constexpr double positionSnapBeats = 1e-9;
constexpr double emptyWindowBeats = 1e-12;
}

void Rhythm::advance (double beats)
{
    const auto& state = getActiveStateData();
    const auto length = state.length;

    if (length <= 0.0)
        return;

    const auto lo = state.loopStart;
    const auto hi = state.getEffectiveLoopEnd();
    const auto span = hi - lo;

    // Written as a negation so that a NaN span is turned away too.
    if (! (span > 0.0))
        return;

    position += beats;
    const auto wrapped = LoopWrapping::wrapIntoLoop (position, lo, hi, span);

    // Removes rounding left by the wrap. Landing at 1e-10 in a loop from 0 would otherwise play a
    // hit at 0 one step early.
    if (std::abs (position - lo) < positionSnapBeats)
        position = lo;

    // After a loop edit the old position can lie outside the loop. Starting afresh gives an empty
    // window, and keeps emitHitsInWindow from calling itself endlessly with a start beyond the
    // loop end.
    if (previousPosition >= hi || previousPosition < lo)
        previousPosition = position;

    if (noteCallback)
    {
        // A hit's own tick does not count down its time.
        for (size_t n = 0; n < activeNotes.size();)
        {
            auto& active = activeNotes[n];
            active.remaining -= beats;

            if (active.remaining <= 0.0)
            {
                // Copied out because the erase invalidates what active refers to. With 0.1 left
                // and a step of 0.25, the note-off is due 0.15 beats before the step's end.
                const auto note = active.note;
                const auto lane = active.lane;
                const auto due = dueBeatBeforeStepEnd (-active.remaining);
                activeNotes.erase (activeNotes.begin() + (std::ptrdiff_t) n);
                sendNote (note, false, lane, due);
                continue;
            }

            ++n;
        }
    }

    emitHitsInWindow (previousPosition, position);
    previousPosition = position;

    if (wrapped && onLoopEnd)
        onLoopEnd();
}

// The window is half-open: a hit exactly at its end belongs to the next step, so adjoining windows
// play it once.
void Rhythm::emitHitsInWindow (double from, double to)
{
    const auto& state = getActiveStateData();
    const auto lo = state.loopStart;
    const auto hi = state.getEffectiveLoopEnd();

    while (noteCallback && std::abs (to - from) >= emptyWindowBeats)
    {
        if (from > to)
        {
            // Across the wrap: up to the loop end first, then on from the start.
            emitHitsInWindow (from, hi);
            from = lo;

            if (from > to)
                return;

            continue;
        }

        const auto factor = getParameterValue (velocityScaleParameter, 1.0f);

        for (int laneIndex = 0; laneIndex < numLanes; ++laneIndex)
        {
            const auto& lane = state.lanes[(size_t) laneIndex];

            for (const auto& hit : lane.hits)
            {
                if (hit.start < from || hit.start >= to)
                    continue;

                ActiveNote active;
                active.note.start = hit.start;
                active.note.duration = hitDurationBeats;
                active.note.pitch = lane.midiNote;
                active.note.velocity = juce::jlimit (0.0f, 1.0f, factor * hit.velocity);
                active.note.channel = 1;
                active.note.timingOffset = 0.0;
                active.lane = laneIndex;

                // Counted from the end of this step, which lies `lead` after the hit.
                const auto lead = hit.start <= position ? position - hit.start : (hi - hit.start) + (position - lo);
                // In a loop from 0 to 4, a hit at 3.95 with the playhead now at 0.1 has a lead of
                // 0.15, leaving 0.1 beats.
                active.remaining = hitDurationBeats - lead;

                sendNote (active.note, true, laneIndex, dueBeatBeforeStepEnd (lead));
                activeNotes.push_back (active);
            }
        }

        return;
    }
}

// Calls noteCallback unchecked, so callers must test it first.
void Rhythm::sendNote (const Note& note, bool isNoteOn, int lane, double dueBeat)
{
    NoteEvent event;
    event.note = note;
    event.isNoteOn = isNoteOn;
    event.lanePosition = position;
    event.lane = lane;
    event.dueBeat = dueBeat;
    noteCallback (event);
}

void Rhythm::flushNotes()
{
    if (noteCallback)
        for (const auto& active : activeNotes)
            sendNote (active.note, false, active.lane, dueBeatBeforeStepEnd (0.0));

    activeNotes.clear();
}

void Rhythm::reset()
{
    // Flushed before the move, so the note-offs still carry the old position.
    flushNotes();
    position = previousPosition = getActiveStateData().loopStart;
}

} // namespace kalvo
