/*
 * Moves the lanes of a pattern through its loop region and turns the notes they pass into note-on
 * and note-off callbacks. advance() counts the beats, applies pending commands at whole beats,
 * then has each enabled lane move, wrap, tick its running notes and emit the notes between its
 * previous and its new position. getQuietLaneBeats() tells how long nothing falls due, and
 * advanceQuietly() takes steps within that time without looking for events. The lanes share one
 * cached playback region and one note index, both renewed when a revision changes. A wrap of the
 * first lane also mutates the notes and raises the flag for the loop-end callback.
 */
#include "composition/patterns/Pattern.h"

#include "base/CachePrefetch.h"
#include "composition/patterns/LoopWrapping.h"
#include "composition/nodes/RandomDraws.h"

#include <cmath>
#include <limits>
#include <utility>

namespace kalvo
{

namespace
{
constexpr double positionSnapBeats = 1e-9;
constexpr double emptyWindowBeats = 1e-12;
// A note of zero length still gets a note-off after its note-on.
constexpr double minNoteBeats = 0.001;
constexpr double lastMutatedStartMarginBeats = 0.0625;
}

//==============================================================================
bool Pattern::moveElapsedBeats (double beats) noexcept
{
    // Returns true when the step reaches or crosses a whole beat: from 3.75 by 0.5 to 4.25 does.
    // Starting on 4.0 does not count again, since the next whole beat is then 5.
    const auto old = elapsedBeats;
    elapsedBeats += beats;

    // floor (elapsedBeats) > floor (old), without the floors while the old value's whole beat is known.
    if (! (old < nextWholeBeat && old >= nextWholeBeat - 1.0))
        nextWholeBeat = std::floor (old) + 1.0;

    if (elapsedBeats < nextWholeBeat)
        return false;

    // Taken from the new count, so a step across several whole beats returns true once and carries
    // on from the last of them.
    nextWholeBeat = std::floor (elapsedBeats) + 1.0;
    return true;
}

void Pattern::advance (double beats)
{
    leaveClockParking();

    // Commands come before the lanes move, so a lane started here already takes this whole step.
    if (moveElapsedBeats (beats))
        applyPendingCommands();

    for (int i = 0; i < numLanes; ++i)
    {
        auto& lane = lanes[(size_t) i];

        // A lane can be switched off through its settings without a stop command; its sounding
        // notes are then released at the next step.
        if (lane.settings.enabled)
            advanceLane (lane, beats, i);
        else if (! lane.activeNotes.empty())
            releaseSoundingNotes (lane, i);
    }

    if (loopEndedFlag)
    {
        // Cleared before the call, so an advance() made from inside the callback does not report
        // the same loop end again. The callback waits until all lanes have moved.
        loopEndedFlag = false;

        if (onLoopEnd)
            onLoopEnd();
    }
}

void Pattern::advanceQuietly (const double* stepBeats, std::size_t numSteps) noexcept
{
    // No command is pending and no lane reaches a note, a timer or an end of its region. The
    // lanes and the beat count depend on nothing of each other: each takes all steps in turn.
    for (std::size_t i = 0; i < numSteps; ++i)
        moveElapsedBeats (stepBeats[i]);

    // Nothing here wraps a lane or emits a note, so the steps together must stay within what
    // getQuietLaneBeats() returned.
    const auto& region = readPlaybackRegion();
    // As in tickActiveNotes, the timers stand still while there is no callback.
    const auto timersRun = noteCallback != nullptr;

    for (auto& lane : lanes)
    {
        if (! lane.settings.enabled)
            continue;

        const auto speed = (double) lane.settings.speedRatio;

        // Steps are added one at a time, not as a sum, so positions and timers round just as they
        // would in separate advance() calls.
        for (std::size_t i = 0; i < numSteps; ++i)
        {
            const auto step = speed * stepBeats[i];
            moveLanePosition (lane, step, region.loopStart, region.loopEnd);

            if (timersRun)
                for (auto& active : lane.activeNotes)
                    (active.isSounding() ? active.remaining : active.delay) -= step;
        }

        // The next window must start where the quiet run ended; getQuietLaneBeats() also refuses a
        // lane whose two positions differ.
        lane.previousPosition = lane.position;
    }
}

double Pattern::getQuietLaneBeats() noexcept
{
    // Below this many lane beats of a due event the pattern is stepped as it always was.
    constexpr double dueMarginBeats = 1.0e-6;
    // The result is in the beats that advance() takes, not in pattern beats. It stays infinite
    // when no lane is on and no command waits.
    auto quiet = std::numeric_limits<double>::infinity();

    // Commands are applied at the next whole beat: at 2.25 elapsed beats that leaves 0.75.
    for (const auto& lane : lanes)
        if (lane.pendingCommand != PatternLane::noCommand)
            quiet = std::floor (elapsedBeats) + 1.0 - elapsedBeats;

    const auto& region = readPlaybackRegion();
    const auto lo = region.loopStart;
    const auto hi = region.loopEnd;
    const auto& notes = std::as_const (states).getActive().notes;

    for (auto& lane : lanes)
    {
        if (! lane.settings.enabled)
        {
            // These notes wait for a normal step to release them, so no time is quiet.
            if (! lane.activeNotes.empty())
                return 0.0;

            continue;
        }

        const auto speed = (double) lane.settings.speedRatio;
        // The test below is a negated whole, so a position that is not a number also ends in 0:
        // every comparison with it is false.
        const auto position = lane.position;

        // Only a lane inside its region, moving forward or back, goes quietly from one note to the next.
        if (! (speed > 0.0 && hi > lo && position >= lo && position < hi && lane.previousPosition == position))
            return 0.0;

        const auto forward = lane.settings.direction == LaneSettings::forward
                             || (lane.settings.direction == LaneSettings::pingPong && lane.movingForward);

        if (! forward && lane.settings.direction != LaneSettings::reverse
            && lane.settings.direction != LaneSettings::pingPong)
            return 0.0;

        // A window holds the notes from its start on, up to its end: a note at the position
        // itself falls in the next step going forward, the ones below it going back.
        const auto distance =
            forward
                ? std::min (hi, noteIndex.firstPlaceFrom (notes, region.notesRevision, region.length, position))
                      - position
                : position
                      - std::max (lo, noteIndex.lastPlaceBefore (notes, region.notesRevision, region.length, position));
        // Pattern beats become clock beats: at speed 2, a note 1.0 ahead is due after 0.5.
        quiet = std::min (quiet, distance / speed);

        for (const auto& active : lane.activeNotes)
            quiet = std::min (quiet, (active.isSounding() ? active.remaining : active.delay) / speed);
    }

    // The margin can bring this below zero, which like 0 means that the next step must be a normal
    // one.
    return quiet - dueMarginBeats;
}

void Pattern::prefetchForClockStep (ClockPrefetch what) const noexcept
{
    using namespace cacheprefetch;

    // The two stages belong in this order: the second reads the lanes' note pointers and the
    // index's cursor, which the first has asked for.
    if (what == ClockPrefetch::members)
    {
        // Lane 0 whole (it is the one on by default), the heads of the others.
        prefetchLines (&elapsedBeats, &lanes);
        prefetchLines (&lanes[0], &lanes[1]);
        for (size_t i = 1; i < lanes.size(); ++i)
            prefetchLine (&lanes[i]);
        prefetchLines (&playbackRegion, &playbackRegion + 1);
        prefetchLine (&noteIndex);
        return;
    }

    for (const auto& lane : lanes)
        if (! lane.activeNotes.empty())
            prefetchLine (lane.activeNotes.data());

    noteIndex.prefetchNextWindow();
}

// Returns the cached member itself, so a later call can change what an earlier reference reads;
// advanceLane takes its own copies of the bounds.
const Pattern::PlaybackRegion& Pattern::readPlaybackRegion() noexcept
{
    const auto revision = states.getAccessRevision();

    if (revision != playbackRegionRevision)
    {
        const auto& state = std::as_const (states).getActive();
        playbackRegion.loopStart = state.loopStart;
        playbackRegion.loopEnd = state.getEffectiveLoopEnd();
        playbackRegion.length = state.length;
        // Kept beside the bounds, so the note index can be checked without reading the note list.
        playbackRegion.notesRevision = state.notes.getRevision();
        playbackRegionRevision = revision;
    }

    return playbackRegion;
}

void Pattern::applyPendingCommands()
{
    const auto loopStart = readPlaybackRegion().loopStart;

    for (int i = 0; i < numLanes; ++i)
    {
        auto& lane = lanes[(size_t) i];

        if (lane.pendingCommand == PatternLane::startLane)
        {
            lane.settings.enabled = true;
            // Both positions go to the loop start, so the first window begins there and a forward
            // lane plays a note lying exactly on it.
            lane.position = loopStart;
            lane.previousPosition = loopStart;
            lane.movingForward = true;
            lane.activeNotes.clear();
            lane.pendingCommand = PatternLane::noCommand;
        }
        else if (lane.pendingCommand == PatternLane::stopLane)
        {
            lane.settings.enabled = false;
            // Empties activeNotes, so the lane loop in advance() finds nothing left to release.
            releaseSoundingNotes (lane, i);
            lane.pendingCommand = PatternLane::noCommand;
        }
    }
}

void Pattern::releaseSoundingNotes (PatternLane& lane, int laneIndex)
{
    if (noteCallback)
        for (const auto& active : lane.activeNotes)
            if (active.isSounding())
                sendNote (active.note, false, lane, laneIndex, dueBeatBeforeStepEnd (0.0));

    lane.activeNotes.clear();
}

void Pattern::sendNote (const Note& note, bool isNoteOn, const PatternLane& lane, int laneIndex, double dueBeat)
{
    // noteCallback must be set; the callers here test it first. lanePosition is where the lane
    // stands after its move, while dueBeat tells when within the step the event belongs.
    NoteEvent event;
    event.note = note;
    event.isNoteOn = isNoteOn;
    event.lanePosition = lane.position;
    event.lane = laneIndex;
    event.dueBeat = dueBeat;
    noteCallback (event);
}

// Pattern beats the lane has covered since it passed p. Being const, it reads the region as
// cached, which emitNotesInWindow has just brought up to date.
double Pattern::travelledSince (const PatternLane& lane, double p) const noexcept
{
    const auto lo = playbackRegion.loopStart;
    const auto hi = playbackRegion.loopEnd;
    const auto position = lane.position;

    switch (lane.settings.direction)
    {
        // After a wrap, p lies ahead of the position: in a region from 0 to 4, p = 3.9 and
        // position 0.1 give 0.1 + 0.1 = 0.2.
        case LaneSettings::forward: return p <= position ? position - p : (hi - p) + (position - lo);
        case LaneSettings::reverse: return p >= position ? p - position : (p - lo) + (hi - position);
        case LaneSettings::pingPong:
            // After a bounce the way runs out to the edge and back: with the end at 4, p = 3.9 and
            // position 3.8 give 0.1 + 0.2 = 0.3.
            if (! lane.bounced)
                return std::abs (position - p);

            // Moving back from the loop end, or forward again from the loop start.
            return lane.movingForward ? (p - lo) + (position - lo) : (hi - p) + (hi - position);
        default: return std::abs (position - p);
    }
}

double Pattern::dueBeatOfLane (const PatternLane& lane, double patternBeats) const noexcept
{
    // At speed 2, 0.1 pattern beats are 0.05 clock beats. A speed of zero has no such ratio, so
    // the event is dated at the step's end.
    const auto speed = (double) lane.settings.speedRatio;
    return dueBeatBeforeStepEnd (speed > 0.0 ? patternBeats / speed : 0.0);
}

void Pattern::advanceLane (PatternLane& lane, double beats, int laneIndex)
{
    const auto& region = readPlaybackRegion();
    const auto lo = region.loopStart;
    const auto hi = region.loopEnd;

    // An empty or reversed region falls back to the pattern length for wrapping; if that is not
    // positive either, the lane stays where it is.
    auto span = hi - lo;
    if (span <= 0.0)
        span = region.length;
    if (span <= 0.0)
        return;

    const auto& settings = lane.settings;
    const auto step = (double) settings.speedRatio * beats;
    moveLanePosition (lane, step, lo, hi);

    // A lane that does not loop keeps moving past the region; the window clamp
    // in emitNotesInWindow keeps it silent there.
    if (settings.looping)
    {
        const auto wrapped = LoopWrapping::wrapIntoLoop (lane.position, lo, hi, span);

        if (wrapped)
        {
            // Rounding can leave the lane a hair off the loop start. Snapped, this step's window
            // ends at lo and the next one begins there, so a note on lo is played once by a
            // forward lane.
            if (std::abs (lane.position - lo) < positionSnapBeats)
                lane.position = lo;

            // Only lane 0 marks the end of the pattern's loop; the other lanes may wrap at other
            // times. Any mutation happens before this step's notes are emitted.
            if (laneIndex == 0)
                handleLoopEndOfFirstLane();
        }
    }

    // The previous position can lie outside the region, as when the bounds have moved or a lane
    // without looping has run past the end. Unless the lane bounced, its window is then empty, so
    // notes it never passed stay silent.
    if (lane.previousPosition >= hi || lane.previousPosition < lo)
        lane.previousPosition = lane.position;

    // Ticks before emitting: notes emitted below already count from this step's end and would
    // otherwise lose the step twice. Ending notes also send their note-off before new ones start.
    tickActiveNotes (lane, step, laneIndex);

    double from = lane.previousPosition, to = lane.position;

    if (settings.direction == LaneSettings::forward)
    {
        from = lane.previousPosition;
        to = lane.position;
    }
    else if (settings.direction != LaneSettings::pingPong)
    {
        // Going back, the window is [position, previous): a note at the position just reached
        // plays now, one at the old position does not.
        from = lane.position;
        to = lane.previousPosition;
    }
    else if (! lane.bounced)
    {
        if (! lane.movingForward)
            std::swap (from, to);
    }
    else if (lane.movingForward)
    {
        // Reflected at the loop start.
        from = lane.bounceEdge;
        // One window covers both ways, so a note passed twice plays once: with lo = 0, going from
        // 0.1 by 0.25 ends at 0.15, and [0, 0.15) holds a note at 0.05 a single time.
        to = std::max (lane.position, lane.previousPosition);
    }
    else
    {
        // Reflected at the loop end.
        from = std::min (lane.position, lane.previousPosition);
        to = lane.bounceEdge;
    }

    emitNotesInWindow (lane, from, to, laneIndex);
    lane.previousPosition = lane.position;
}

void Pattern::moveLanePosition (PatternLane& lane, double step, double lo, double hi) noexcept
{
    // Forward and reverse may leave the region here; wrapping is up to advanceLane. Ping-pong
    // turns at the edges whether or not the lane loops.
    switch (lane.settings.direction)
    {
        case LaneSettings::forward: lane.position += step; break;

        case LaneSettings::reverse: lane.position -= step; break;

        case LaneSettings::pingPong:
            lane.bounced = false;
            lane.position += lane.movingForward ? step : -step;

            // Landing exactly on hi turns the lane, since hi lies outside the region, while
            // landing on lo does not. With hi = 4, a move from 3.9 by 0.25 reaches 4.15 and is
            // folded back to 3.85.
            if (lane.position >= hi)
            {
                lane.bounceEdge = hi;
                lane.movingForward = false;
                lane.bounced = true;
                lane.position = hi - (lane.position - hi);
            }
            else if (lane.position < lo)
            {
                lane.bounceEdge = lo;
                lane.movingForward = true;
                lane.bounced = true;
                lane.position = lo + (lo - lane.position);
            }
            break;

        default: break;
    }
}

void Pattern::handleLoopEndOfFirstLane()
{
    auto& state = getActiveStateData();

    if (frozen)
    {
        // Every loop of a frozen pattern draws the same sequence from the same notes.
        rng.seed (frozenSeedState);
        // Both generators restart together; the order and number of draws in mutate() are part of
        // what makes the loops equal.
        mutationRandom.seed (frozenSeedState);

        if (state.mutation.enabled)
        {
            // Without going back to the originals, a mutation that accumulates would build on the
            // previous loop's result. On the first pass there are none yet, and mutate() stores
            // them.
            if (! state.originalNotes.empty())
            {
                state.notes = state.originalNotes;
                Note::sortByStart (state.notes.edit());
            }

            mutate();
        }
    }
    else if (state.mutation.enabled)
    {
        mutate();
    }

    // Only raises the flag; advance() makes the call once the lanes are done.
    loopEndedFlag = true;
}

void Pattern::emitNotesInWindow (PatternLane& lane, double from, double to, int laneIndex)
{
    // The window is half open, [from, to), so adjoining steps neither miss nor repeat a note on
    // their common edge.
    if (! noteCallback || std::abs (to - from) < emptyWindowBeats)
        return;

    const auto& region = readPlaybackRegion();
    const auto lo = region.loopStart;
    const auto hi = region.loopEnd;

    if (! lane.settings.looping)
    {
        // std::max keeps the limits in order when hi lies below lo. In a region from 0 to 4, a
        // window from 3.9 to 4.15 is cut to end at 4.
        from = juce::jlimit (lo, std::max (lo, hi), from);
        to = juce::jlimit (lo, std::max (lo, hi), to);

        if (from >= to)
            return;
    }

    // Only a looping lane gets here: 3.9 to 0.1 in a region from 0 to 4 becomes [3.9, 4) and [0,
    // 0.1). Both parts run upwards, so the recursion goes one level deep.
    if (from > to)
    {
        // A window across the wrap: the part before the loop end first.
        if (from < hi)
            emitNotesInWindow (lane, from, hi, laneIndex);
        if (lo < to)
            emitNotesInWindow (lane, lo, to, laneIndex);
        return;
    }

    const auto& notes = std::as_const (states).getActive().notes;

    noteIndex.forEachInWindow (notes, region.notesRevision, region.length, from, to,
                               [&] (size_t n, double p)
                               {
                                   ActiveNote active;
                                   active.note = transformNote (notes[n], lane.settings);
                                   active.lane = laneIndex;

                                   // Timed from the moment the lane passed the note, which lies `lead` before the
                                   // step's end; delay and remaining count from the step's end.
                                   const auto lead = travelledSince (lane, p);
                                   const auto noteBeats = std::max (active.note.duration, minNoteBeats);
                                   // A negative timing offset counts as zero. With a lead of 0.1,
                                   // an offset of 0 gives a delay of -0.1 and the note sounds at
                                   // once; an offset of 0.3 leaves 0.2 to wait.
                                   active.delay = std::max (active.note.timingOffset, 0.0) - lead;

                                   if (active.isSounding())
                                   {
                                       sendNote (active.note, true, lane, laneIndex,
                                                 dueBeatOfLane (lane, -active.delay));
                                       // The delay is not positive here, so it takes off the time
                                       // already sounded: 0.5 beats with a delay of -0.1 leave
                                       // 0.4. A very short note can go below zero;
                                       // getQuietLaneBeats() then allows no quiet time and the
                                       // next tick ends it.
                                       active.remaining = noteBeats + active.delay;
                                   }
                                   else
                                   {
                                       active.remaining = noteBeats;
                                   }

                                   lane.activeNotes.push_back (active);
                               });
}

void Pattern::tickActiveNotes (PatternLane& lane, double step, int laneIndex)
{
    if (! noteCallback)
        return;

    auto& records = lane.activeNotes;

    // n moves on only when the record stays, since an erase brings the next one into its place.
    for (size_t n = 0; n < records.size();)
    {
        auto& active = records[n];

        if (active.isSounding())
        {
            active.remaining -= step;

            if (active.remaining <= 0.0)
            {
                // Note and due beat are taken before the erase, after which `active` no longer
                // refers to this record.
                const auto note = active.note;
                // The overshoot dates the event: 0.05 remaining and a step of 0.25 give -0.2, so
                // the note ended 0.2 pattern beats before the step's end.
                const auto due = dueBeatOfLane (lane, -active.remaining);
                records.erase (records.begin() + (std::ptrdiff_t) n);
                sendNote (note, false, lane, laneIndex, due);
                continue;
            }
        }
        else
        {
            active.delay -= step;

            // Its remaining time counts from the note-on, from the next tick on.
            if (active.delay <= 0.0)
            {
                sendNote (active.note, true, lane, laneIndex, dueBeatOfLane (lane, -active.delay));
                // `active` is used again after the callback, which therefore must not change this
                // lane's activeNotes. With 0.5 to sound, a delay of 0.1 and a step of 0.25, the
                // delay becomes -0.15 and 0.35 remain.
                active.remaining += active.delay;
            }
        }

        ++n;
    }
}

Note Pattern::transformNote (const Note& note, const LaneSettings& settings) const
{
    auto result = note;
    // Works on a copy, and clamps after each change, so the order matters: 120 raised by 12 stops
    // at 127, and a later transpose of -12 gives 115, not 120.
    result.pitch = juce::jlimit (0, 127, result.pitch + settings.pitchOffset);

    // Mirrors around pitch 60, so 64 becomes 56. The pattern's transpose comes afterwards and is
    // not mirrored.
    if (settings.inverted)
        result.pitch = juce::jlimit (0, 127, 120 - result.pitch);

    result.velocity = juce::jlimit (0.0f, 1.0f, result.velocity * settings.velocityScale);

    if (auto* transpose = getParameter (transposeParameter))
        result.pitch = juce::jlimit (0, 127, result.pitch + (int) std::round (transpose->getEffectiveValue()));

    if (auto* velocityScale = getParameter (velocityScaleParameter))
        result.velocity = juce::jlimit (0.0f, 1.0f, velocityScale->getEffectiveValue() * result.velocity);

    return result;
}

void Pattern::flushNotes()
{
    leaveClockParking();

    // Goes through all lanes, enabled or not; positions and pending commands stay as they are.
    for (int i = 0; i < numLanes; ++i)
        releaseSoundingNotes (lanes[(size_t) i], i);
}

void Pattern::reset()
{
    leaveClockParking();
    // nextWholeBeat needs no reset: moveElapsedBeats() works it out again when the old count lies
    // outside its beat.
    elapsedBeats = 0.0;
    flushNotes();

    for (auto& lane : lanes)
    {
        lane.position = 0.0;
        lane.previousPosition = 0.0;
        lane.movingForward = true;
        lane.pendingCommand = PatternLane::noCommand;
    }
}

//==============================================================================
void Pattern::mutate()
{
    auto& state = getActiveStateData();
    const auto& settings = state.mutation;
    std::vector<Note> working, original;

    {
        // The lock covers copying the notes out and, at the end, swapping them in; the work
        // between runs on private copies.
        const juce::SpinLock::ScopedLockType sl (notesSwapLock);

        // The first mutation keeps the unmutated notes as the reference for all later ones.
        if (state.originalNotes.empty())
            state.originalNotes = state.notes;

        working = state.notes;
        original = state.originalNotes;
    }

    // Without accumulation each pass starts from the originals, so changes do not add up over the
    // loops.
    if (! settings.accumulates())
        working = original;

    const auto maxDeviation = settings.maxPitchDeviation;

    for (size_t i = 0; i < working.size();)
    {
        if (settings.noteDrop > RandomDraws::nextFloat (mutationRandom))
        {
            // The note that moves into place i is compared with original[i].
            working.erase (working.begin() + (std::ptrdiff_t) i);
            continue;
        }

        auto& note = working[i];
        // A note beyond the end of the originals is its own reference, so its deviation counts
        // from its present pitch.
        const auto& reference = i < original.size() ? original[i] : note;
        const auto referencePitch = reference.pitch;

        if (settings.pitchDrift > RandomDraws::nextFloat (mutationRandom))
        {
            const auto k = (int) RandomDraws::nextIndex (mutationRandom, 5) - 2;
            // The limit applies to the distance from the reference, not to this one change: with
            // reference 60, limit 3 and a note at 63, k = 2 gives 5, cut to 3, and the pitch stays
            // 63.
            const auto deviation =
                juce::jmax (-maxDeviation, juce::jmin (maxDeviation, note.pitch + k - referencePitch));
            note.pitch = juce::jlimit (0, 127, referencePitch + deviation);
        }

        if (settings.timingDrift > 0.0f)
        {
            const auto drift = (double) settings.timingDrift;
            // A draw of 0.5 leaves the start as it was; at full drift a draw of 0 moves it 0.125
            // beats earlier. The upper limit keeps it below the length, since the note index
            // leaves out notes starting at or past it.
            const auto s = note.start + RandomDraws::nextDouble (mutationRandom) * 0.25 * drift - 0.125 * drift;
            note.start = s < 0.0 ? 0.0 : std::min (s, state.length - lastMutatedStartMarginBeats);
        }

        if (settings.velocityDrift > 0.0f)
        {
            const auto drift = settings.velocityDrift;
            const auto v = note.velocity + RandomDraws::nextFloat (mutationRandom) * 0.6f * drift - 0.3f * drift;
            // The floor keeps drift from bringing a note down to zero velocity.
            note.velocity = v < 0.05f ? 0.05f : std::min (v, 1.0f);
        }

        ++i;
    }

    // The draw comes first in the test, so it is used up even when there are no originals. These
    // are asked rather than `working`, so a note can be added after all others were dropped.
    if (settings.noteAdd > RandomDraws::nextFloat (mutationRandom) && ! original.empty())
    {
        const auto k = (size_t) RandomDraws::nextIndex (mutationRandom, original.size());
        auto added = original[k];
        added.start = RandomDraws::nextDouble (mutationRandom) * state.length;
        added.pitch = juce::jlimit (0, 127, original[k].pitch + (int) RandomDraws::nextIndex (mutationRandom, 7) - 3);
        working.push_back (added);
    }

    // Drifted and added starts can be out of order; sorting again spares the note index its own
    // sort and the detour through scratch.
    Note::sortByStart (working);

    const juce::SpinLock::ScopedLockType sl (notesSwapLock);
    // The swap gives the list a fresh revision, which makes the note index rebuild. The old notes
    // end up in `working`, declared before the lock and so freed after its release.
    state.notes.swap (working);
}

} // namespace kalvo
