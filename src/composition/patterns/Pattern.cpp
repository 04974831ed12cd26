/*
 * Implements the editing side of the pattern node: changes to notes, loop region, lanes and
 * states, plus the reads for display. Lane settings live twice, in the runtime lanes and in the
 * active state, so they are stored before the states are switched or copied and applied once
 * another state is active. Edits hold the graph lock against the clock, and those that change how
 * lanes move call leaveClockParking before they write.
 */
#include "composition/patterns/Pattern.h"

#include "composition/patterns/LoopRangeEdits.h"
#include "composition/patterns/LoopWrapping.h"
#include "composition/nodes/NodeType.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{

Pattern::Pattern() : CompositionNode (NodeType::pattern)
{
    setName ("Pattern");
    transposeParameter = addParameter ("transpose", "Transpose", -24.0f, 24.0f, 0.0f);
    velocityScaleParameter = addParameter ("velocityScale", "Velocity Scale", 0.0f, 2.0f, 1.0f);
    addParameter ("swing", "Swing", 0.0f, 1.0f, 0.0f);

    // Room is reserved up front so that adding notes during playback need not allocate until a
    // lane holds more than 128.
    for (auto& lane : lanes)
        lane.activeNotes.reserve (activeNotesCapacity);

    // The runtime lanes start from the default state's settings, in which lane 0 is enabled.
    applyLaneSettings();
}

//==============================================================================
void Pattern::addNote (const Note& note)
{
    const ScopedGraphLock sl (*this);
    getActiveStateData().notes.push_back (note);
    sortNotes();
}

void Pattern::addNotes (const std::vector<Note>& notes)
{
    const ScopedGraphLock sl (*this);
    auto& stored = getActiveStateData().notes.edit();
    stored.insert (stored.end(), notes.begin(), notes.end());
    sortNotes();
}

void Pattern::recordNote (int pitch, float velocity, double startBeat, double length)
{
    const ScopedGraphLock sl (*this);
    auto& state = getActiveStateData();

    Note note;
    // With a length of 8, a start of 9.5 is stored at 1.5 and a start of -0.5 at 7.5.
    note.start = LoopWrapping::wrapIntoLength (startBeat, state.length);
    note.duration = std::max (length, minRecordedDuration);
    note.pitch = juce::jlimit (0, 127, pitch);
    note.velocity = juce::jlimit (0.0f, 1.0f, velocity);
    note.channel = 1;
    note.timingOffset = 0.0;
    state.notes.push_back (note);
    sortNotes();
}

void Pattern::removeNote (size_t index)
{
    const ScopedGraphLock sl (*this);
    auto& notes = getActiveStateData().notes;

    // The index may be out of date by the time the lock is held, so it is checked here, under the
    // lock.
    if (index < notes.size())
        notes.edit().erase (notes.begin() + (std::ptrdiff_t) index);
}

bool Pattern::isSameNote (const Note& a, const Note& b) noexcept
{
    return a.start == b.start && a.duration == b.duration && a.pitch == b.pitch && a.channel == b.channel;
}

int Pattern::removeSeenNotes (const std::vector<SeenNote>& seen)
{
    const ScopedGraphLock sl (*this);
    const auto& current = getActiveStateData().notes.get();
    std::vector<bool> erased (current.size(), false);
    auto count = 0;

    for (const auto& s : seen)
    {
        // Indices are unsigned, so the smaller is subtracted from the larger; a plain difference
        // could wrap to a huge value.
        const auto distance = [&s] (size_t i) { return i > s.index ? i - s.index : s.index - i; };
        auto found = current.size();

        // Notes already marked are skipped, so two identical seen notes erase two separate
        // duplicates. An unmoved note has distance 0 and wins; on a tie the lower index wins, e.g.
        // seen at 3 with matches at 2 and 4 picks 2.
        for (size_t i = 0; i < current.size(); ++i)
            if (! erased[i] && isSameNote (current[i], s.note)
                && (found == current.size() || distance (i) < distance (found)))
                found = i;

        if (found < current.size())
        {
            erased[found] = true;
            ++count;
        }
    }

    if (count == 0)
        return 0;

    // The survivors are copied in their existing order, so no new sort is needed. current refers
    // to the stored list, which therefore must not be replaced until the copy is complete.
    std::vector<Note> kept;
    kept.reserve (current.size() - (size_t) count);
    for (size_t i = 0; i < current.size(); ++i)
        if (! erased[i])
            kept.push_back (current[i]);

    getActiveStateData().notes = std::move (kept);
    return count;
}

void Pattern::clearNotes()
{
    const ScopedGraphLock sl (*this);
    getActiveStateData().notes.clear();
}

void Pattern::sortNotes()
{
    const ScopedGraphLock sl (*this);
    Note::sortByStart (getActiveStateData().notes.edit());
}

int Pattern::addStateWithNotes (const std::vector<Note>& notes, double length)
{
    const ScopedGraphLock sl (*this);
    const auto index = addState();

    if (index < 0)
        return -1;

    auto& state = states[index];
    state.length = length;
    state.notes = notes;
    Note::sortByStart (state.notes.edit());
    return index;
}

double Pattern::getEffectiveLoopEnd() const { return getActiveStateData().getEffectiveLoopEnd(); }

void Pattern::setLoopStart (double beats)
{
    const ScopedGraphLock sl (*this);
    // With a length of 8, -1 becomes 0 and 12 becomes 8.
    LoopRangeEdits::setLoopStart (getActiveStateData(), beats);
}

void Pattern::setLoopEnd (double beats)
{
    const ScopedGraphLock sl (*this);
    // With length 8 and loop start 7.98, asking for 9 sets the end to 8 and moves the start back
    // to 7.9375, keeping the loop 1/16 beat long.
    LoopRangeEdits::setLoopEnd (getActiveStateData(), beats, minRecordedDuration);
}

void Pattern::setLength (double beats)
{
    const ScopedGraphLock sl (*this);
    // Shortening 16 beats to 8 turns a loop end of 16 into -1, which follows the length, and a
    // loop start of 12 into 0.
    LoopRangeEdits::setLength (getActiveStateData(), beats, minRecordedDuration);
}

std::vector<Note> Pattern::copyNotes() const
{
    const ScopedGraphLock sl (*this);
    return getActiveStateData().notes;
}

//==============================================================================
namespace
{
bool isLaneIndex (int lane) noexcept { return lane >= 0 && lane < Pattern::numLanes; }
} // namespace

LaneSettings Pattern::getLaneSettings (int lane) const
{
    const ScopedGraphLock sl (*this);
    // An index out of range yields default settings, in which the lane is off.
    return isLaneIndex (lane) ? lanes[(size_t) lane].settings : LaneSettings {};
}

int Pattern::getLanePendingCommand (int lane) const
{
    const ScopedGraphLock sl (*this);
    return isLaneIndex (lane) ? lanes[(size_t) lane].pendingCommand : (int) PatternLane::noCommand;
}

void Pattern::setLaneSettings (int lane, LaneSettings settings)
{
    if (! isLaneIndex (lane))
        return;

    // NaN would pass through jlimit unchanged, so values that are not finite are replaced by 1
    // first; infinity also becomes 1, not the upper limit.
    settings.speedRatio =
        std::isfinite (settings.speedRatio) ? juce::jlimit (0.0625f, 4.0f, settings.speedRatio) : 1.0f;
    settings.pitchOffset = juce::jlimit (-48, 48, settings.pitchOffset);
    settings.velocityScale =
        std::isfinite (settings.velocityScale) ? juce::jlimit (0.0f, 2.0f, settings.velocityScale) : 1.0f;
    if (settings.direction < LaneSettings::forward || settings.direction > LaneSettings::pingPong)
        settings.direction = LaneSettings::forward;

    const ScopedGraphLock sl (*this);
    // Has to come before the settings change, so that the steps the clock left out are made up
    // with the old speed and direction.
    leaveClockParking();
    auto& record = lanes[(size_t) lane];
    // Read before the settings are overwritten. Only a change from on to off ends the sounding
    // notes; a new pitch offset alone leaves them to finish.
    const bool switchedOff = record.settings.enabled && ! settings.enabled;
    record.settings = settings;
    if (switchedOff)
        releaseSoundingNotes (record, lane);
}

void Pattern::switchLane (int lane, bool on)
{
    if (! isLaneIndex (lane))
        return;

    const ScopedGraphLock sl (*this);
    leaveClockParking();
    auto& record = lanes[(size_t) lane];
    // Switching by hand overrides a queued command, which would otherwise still act at the next
    // whole beat.
    record.pendingCommand = PatternLane::noCommand;

    if (on)
    {
        const auto loopStart = getActiveStateData().loopStart;
        // Notes a lane still sounds from before end before it starts over.
        releaseSoundingNotes (record, lane);
        record.settings.enabled = true;
        record.position = loopStart;
        record.previousPosition = loopStart;
        record.movingForward = true;
    }
    else
    {
        record.settings.enabled = false;
        releaseSoundingNotes (record, lane);
    }
}

void Pattern::setLanePendingCommand (int lane, int command)
{
    if (! isLaneIndex (lane) || command < PatternLane::noCommand || command > PatternLane::stopLane)
        return;

    const ScopedGraphLock sl (*this);
    leaveClockParking();
    lanes[(size_t) lane].pendingCommand = command;
}

// Takes no lock itself: the state operations here call it with the lock held. It writes into
// whichever state is active, so it must run before the active state changes.
void Pattern::storeLaneSettings()
{
    auto& state = getActiveStateData();

    for (int i = 0; i < numLanes; ++i)
        state.laneSettings[(size_t) i] = lanes[(size_t) i].settings;
}

void Pattern::applyLaneSettings()
{
    const auto& state = getActiveStateData();

    for (int i = 0; i < numLanes; ++i)
        lanes[(size_t) i].settings = state.laneSettings[(size_t) i];
}

int Pattern::addState()
{
    const ScopedGraphLock sl (*this);

    if (states.size() >= maxStates)
        return -1;

    // The lanes may hold newer settings than the active state, so they are saved before the list
    // grows.
    storeLaneSettings();
    return states.add();
}

int Pattern::duplicateState (int index)
{
    const ScopedGraphLock sl (*this);

    if (! states.isValidIndex (index) || states.size() >= maxStates)
        return -1;

    // Only the active state can lag behind the runtime lanes; the others already hold their own
    // settings.
    if (index == states.getActiveIndex())
        storeLaneSettings();

    return states.duplicate (index);
}

void Pattern::removeState (int index)
{
    const ScopedGraphLock sl (*this);
    leaveClockParking();

    // Removing a state below the active one makes the next state's contents
    // active under the same index.
    if (states.remove (index))
        applyLaneSettings();
}

void Pattern::setActiveState (int index)
{
    const ScopedGraphLock sl (*this);
    leaveClockParking();

    // The callback needs the outgoing state to be still active: storeLaneSettings would otherwise
    // overwrite the new state's settings with the old lanes'. The flush ends notes that belong to
    // the old state.
    const auto switched = states.setActive (index,
                                            [this]
                                            {
                                                storeLaneSettings();
                                                flushNotes();
                                            });

    if (! switched)
        return;

    applyLaneSettings();

    auto& state = getActiveStateData();

    for (auto& lane : lanes)
    {
        // Every lane starts over at the new state's loop start, and commands queued for the old
        // state are dropped.
        lane.position = state.loopStart;
        lane.previousPosition = state.loopStart;
        lane.movingForward = true;
        lane.pendingCommand = PatternLane::noCommand;
    }

    // The baseline is taken again on each switch, so restoreOriginalNotes goes back to the notes
    // as they were on entry, including drift from earlier visits.
    if (state.mutation.enabled)
        state.originalNotes = state.notes;
}

//==============================================================================
int Pattern::getActivityCount() const
{
    int count = 0;

    for (const auto& lane : lanes)
        count += (int) lane.activeNotes.size();

    return count;
}

void Pattern::setRandomSeed (std::uint64_t seed)
{
    CompositionNode::setRandomSeed (seed);
    // The XOR gives the mutation generator a different seed from the base's, while one seed still
    // fixes both.
    mutationRandom.seed (seed ^ mutationSeedMask);
}

void Pattern::snapshotOriginalNotes()
{
    const ScopedGraphLock sl (*this);
    auto& state = getActiveStateData();
    state.originalNotes = state.notes;
}

void Pattern::restoreOriginalNotes()
{
    const ScopedGraphLock sl (*this);
    auto& state = getActiveStateData();

    // An empty baseline counts as none, so the current notes stay.
    if (state.originalNotes.empty())
        return;

    state.notes = state.originalNotes;
    Note::sortByStart (state.notes.edit());
}

std::array<LanePlayhead, Pattern::numLanes> Pattern::getLanePlayheads() const
{
    // The clock moves the lanes and their notes under the lock: one consistent view of all four.
    const ScopedGraphLock sl (*this);
    std::array<LanePlayhead, numLanes> result {};
    const auto length = getActiveStateData().length;

    for (size_t i = 0; i < (size_t) numLanes; ++i)
    {
        const auto& lane = lanes[i];

        // Lanes that are off keep the default playhead; the length check also prevents a division
        // by zero below.
        if (! lane.settings.enabled || length <= 0.0)
            continue;

        // Measured over the whole length, not the loop: with length 8 and a loop from 4 to 8, the
        // lane starts at 0.5.
        result[i].progress = juce::jlimit (0.0, 1.0, lane.position / length);
        result[i].soundingCount = (int) lane.activeNotes.size();
        // movingForward matters only for pingPong; a reverse lane reports false whatever the flag
        // holds.
        result[i].movingForward = lane.settings.direction == LaneSettings::forward
                                  || (lane.settings.direction == LaneSettings::pingPong && lane.movingForward);
    }

    return result;
}

} // namespace kalvo
