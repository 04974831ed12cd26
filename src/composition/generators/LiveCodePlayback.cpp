/*
 * Turns clock steps into note-ons and note-offs. A step first ends the notes that are due, then
 * cuts the stretch it covers at cycle boundaries, where a waiting edit can come in, and again at
 * whole beats, where the note allowance is renewed. Notes sent are remembered in soundingNotes
 * until their end beat passes or a release clears them. Except for reset, which takes it itself,
 * the methods here rely on the caller holding the graph lock.
 */
#include "composition/generators/LiveCode.h"

#include "composition/mininotation/PatternQuery.h"
#include "composition/mininotation/SafeNumbers.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr float defaultVelocityScale = 0.8f;
}

//==============================================================================
void LiveCode::advance (double beats)
{
    const auto previous = position.load (std::memory_order_relaxed);
    const auto now = previous + beats;
    position.store (now, std::memory_order_relaxed);
    const auto cycle = getCycleLength();

    // Written as a negation so that NaN is turned away too; the position has moved on regardless.
    if (! (cycle > 0.0))
        return;

    // Ending comes before starting, so a pitch that repeats back to back gets its note-off before
    // the next note-on. A note shorter than the step is ended by the following step.
    endNotesDueBy (now);
    // Shared by the windows and beats of this step, so a long step gets no more visits than a
    // short one.
    stepVisitsLeft = maxQueryVisitsPerStep;

    const auto transpose = (int) std::lround (getParameterValue (transposeParameter, 0.0f));
    const auto velocityScale = getParameterValue (velocityParameter, defaultVelocityScale);

    // With a cycle of 4, a step from 3.9 to 4.1 gives c = 0 and d = 1, hence the windows [3.9, 4)
    // and [4, 4.1). A jump from cycle 0 to cycle 10 starts at cycle 6 and plays five windows.
    const auto c = mininotation::safe::truncateToInt64 (std::floor (previous / cycle));
    const auto d = mininotation::safe::truncateToInt64 (std::floor (now / cycle));
    const auto first = std::max (c, d - (maxWindowsPerAdvance - 1)); // older cycles are skipped
    auto windowStart = first > c ? (double) first * cycle : previous;
    bool crossedBoundary = false;

    for (auto i = first; i <= d; ++i)
    {
        // A step that starts at or before beat 0 counts no boundary, so the start of playback does
        // not report a loop end.
        if (i > c && previous > 0.0)
        {
            {
                const juce::SpinLock::ScopedLockType sl (highlightLock);
                std::swap (currentHighlights, previousHighlights);
                currentHighlights.clear();
            }

            // Comes after the previous window was sent, so the old pattern finishes its cycle and
            // the new one starts on the boundary.
            applyPendingPattern();
            crossedBoundary = true;
        }
        else if (i == first && states.getActive().pattern == nullptr)
        {
            applyPendingPattern(); // a first pattern starts without waiting for a boundary
        }

        // Each window is queried as the cycle it lies in, which also keeps the
        // node in step when the cycle length changes.
        cycleIndex =
            (int) juce::jlimit<std::int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), i);
        const auto windowEnd = std::min ((double) (i + 1) * cycle, now);

        // Empty when a step ends exactly on a boundary: at beat 4.0 the edit is installed, and the
        // next step plays the notes from 4.0 on.
        if (windowEnd > windowStart)
        {
            emitEventsInWindow (windowStart, windowEnd, transpose, velocityScale);
            windowStart = windowEnd;
        }
    }

    // Called once per step, however many boundaries it crossed, and after the step's notes are
    // out.
    if (crossedBoundary && onLoopEnd)
        onLoopEnd();
}

void LiveCode::emitEventsInWindow (double from, double to, int transpose, float velocityScale)
{
    if (states.getActive().pattern == nullptr || ! noteCallback)
        return;

    // Each beat spends a budget of its own, however long the window.
    while (from < to)
    {
        // From 3.5 to 5.2 this yields [3.5, 4), [4, 5) and [5, 5.2).
        auto beatEnd = std::min (to, std::floor (from) + 1.0);

        // Past 2^53 adding 1 may not change a double, and the loop would never advance.
        if (! (beatEnd > from)) // beats too far out to tell apart
            beatEnd = to;

        emitEventsInBeat (from, beatEnd, transpose, velocityScale);
        from = beatEnd;
    }
}

// Returns a reference so that the caller's subtraction carries over to later steps within the same
// beat.
std::int64_t& LiveCode::notesLeftInBeat (std::int64_t beat)
{
    if (! budgetValid || beat != budgetBeat)
    {
        // Notes left out in beat 7 keep the flag up through beat 8; beat 9 lowers it unless beat 8
        // left some out too.
        thinnedLastBeat = budgetValid && thinnedThisBeat;
        thinnedThisBeat = false;
        budgetBeat = beat;
        budgetValid = true;
        beatNotesLeft = maxNotesPerBeat;
        thinning.store (thinnedLastBeat, std::memory_order_relaxed);
    }

    return beatNotesLeft;
}

void LiveCode::noteThinned()
{
    thinnedThisBeat = true;
    thinning.store (true, std::memory_order_relaxed);
}

void LiveCode::resetBeatBudget()
{
    budgetValid = thinnedThisBeat = thinnedLastBeat = false;
    thinning.store (false, std::memory_order_relaxed);
}

void LiveCode::emitEventsInBeat (double from, double to, int transpose, float velocityScale)
{
    const auto& pattern = *states.getActive().pattern;
    auto& notesLeft = notesLeftInBeat (mininotation::safe::truncateToInt64 (std::floor (from)));

    if (notesLeft <= 0 || stepVisitsLeft <= 0)
    {
        noteThinned();
        return;
    }

    // One event more than the beat may still play tells that some were left out.
    const auto cycle = getCycleLength();
    // With 10 notes left it asks for 11 events; if 11 come back, 10 play and the beat counts as
    // thinned.
    mininotation::QueryBudget query { stepVisitsLeft, notesLeft + 1 };
    windowEvents.clear();
    mininotation::queryEvents (pattern, cycle, from, to, cycleIndex, windowEvents, query);
    stepVisitsLeft = query.visits;

    const auto played = std::min ((std::int64_t) windowEvents.size(), notesLeft);
    notesLeft -= played;

    // Used-up visits count as thinning as well, since the query may have stopped before finding
    // everything.
    if ((std::int64_t) windowEvents.size() > played || query.visits <= 0)
        noteThinned();

    const auto keyOffset = liveCodeMode.load (std::memory_order_relaxed) == slicesMode ? slicesKeyOffset : 0;
    const auto lanePosition = position.load (std::memory_order_relaxed);

    for (std::int64_t i = 0; i < played; ++i)
    {
        const auto& e = windowEvents[(size_t) i];

        // A note that could not be ended later is not begun.
        if (soundingNotes.size() >= (size_t) maxSoundingNotes)
        {
            noteThinned();
            break;
        }

        NoteEvent event;
        event.note.start = e.start;
        event.note.duration = e.duration;
        // In slices mode step 2 becomes key 50 before transposing; a sum beyond the MIDI range
        // sticks at 0 or 127.
        event.note.pitch = juce::jlimit (0, 127, e.note + keyOffset + transpose);
        event.note.velocity = juce::jlimit (0.0f, 1.0f, velocityScale * e.velocity);
        event.note.channel = 1;
        event.isNoteOn = true;
        event.lanePosition = lanePosition;
        event.lane = 0;
        event.dueBeat = dueBeatBeforeStepEnd (lanePosition - e.start);
        noteCallback (event);

        // Keeps the note as it was sent, so its note-off matches even if the transpose or mode
        // changes meanwhile.
        soundingNotes.push_back ({ event.note, e.start + e.duration });
        soundingCount.store ((int) soundingNotes.size(), std::memory_order_relaxed);

        const juce::SpinLock::ScopedLockType sl (highlightLock);

        // Notes beyond the limit still sound but leave no highlight.
        if (currentHighlights.size() < (size_t) maxHighlights)
            currentHighlights.push_back ((float) (std::fmod (e.start, cycle) / cycle));
    }
}

void LiveCode::endNotesDueBy (double beat)
{
    // In place, keeping the order of the notes that go on sounding.
    size_t kept = 0;

    for (size_t i = 0; i < soundingNotes.size(); ++i)
    {
        // A note that ended at 4.0 in a step up to 4.1 is passed on as 0.1 beats before the step's
        // end.
        if (soundingNotes[i].endBeat <= beat)
            sendNoteOff (soundingNotes[i].note, dueBeatBeforeStepEnd (beat - soundingNotes[i].endBeat));
        else
            soundingNotes[kept++] = soundingNotes[i];
    }

    soundingNotes.resize (kept);
    soundingCount.store ((int) kept, std::memory_order_relaxed);
}

void LiveCode::sendNoteOff (const Note& note, double dueBeat)
{
    if (! noteCallback)
        return;

    NoteEvent event;
    event.note = note;
    event.isNoteOn = false;
    event.lanePosition = position.load (std::memory_order_relaxed);
    event.lane = 0;
    event.dueBeat = dueBeat;
    noteCallback (event);
}

void LiveCode::releaseAllNotes()
{
    for (const auto& sounding : soundingNotes)
        sendNoteOff (sounding.note, dueBeatBeforeStepEnd (0.0));

    soundingNotes.clear();
    soundingCount.store (0, std::memory_order_relaxed);
}

void LiveCode::reset()
{
    const ScopedGraphLock sl (*this);
    position = 0.0;
    cycleIndex = 0;
    resetBeatBudget();
    releaseAllNotes();
    // Installed at once, as the restart is itself the start of a cycle.
    applyPendingPattern();

    const juce::SpinLock::ScopedLockType highlights (highlightLock);
    currentHighlights.clear();
    previousHighlights.clear();
}

} // namespace kalvo
