/*
 * Edits the drum lanes, loop region and state list of a rhythm node, and turns pitched notes into
 * drum hits. The edits work on the active state and take the graph lock, so the clock thread does
 * not meet a half-changed list. Some of them call each other with the lock already held, which
 * relies on the lock being reentrant. Hits are sorted again after each insertion or bulk fill, and
 * switching the state also silences sounding hits and moves the playhead.
 */
#include "composition/patterns/Rhythm.h"

#include "composition/patterns/LoopRangeEdits.h"
#include "composition/patterns/LoopWrapping.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{

namespace
{
// Reserved once in the constructor, so that adding a sounding hit during playback does not
// allocate until more than 128 sound at once.
constexpr size_t soundingHitsCapacity = 128;

bool isValidLane (int lane) noexcept { return lane >= 0 && lane < RhythmState::numLanes; }
}

Rhythm::Rhythm() : CompositionNode (NodeType::rhythm)
{
    setName ("Rhythm");
    velocityScaleParameter = addParameter ("velocityScale", "Velocity Scale", 0.0f, 2.0f, 1.0f);
    addParameter ("swing", "Swing", 0.0f, 1.0f, 0.0f);
    activeNotes.reserve (soundingHitsCapacity);
}

//==============================================================================
void Rhythm::setHit (int lane, double beat, float velocity)
{
    const ScopedGraphLock sl (*this);

    if (! isValidLane (lane))
        return;

    velocity = juce::jlimit (0.0f, 1.0f, velocity);
    auto& drumLane = getActiveStateData().lanes[(size_t) lane];

    // A hit within the tolerance keeps its own start and only takes the new velocity: with a hit
    // at 1.0, setting one at 1.005 changes the hit at 1.0. The list order is unaffected, so this
    // path needs no sort.
    for (auto& hit : drumLane.hits)
    {
        if (std::abs (hit.start - beat) <= hitToleranceBeats)
        {
            hit.velocity = velocity;
            return;
        }
    }

    drumLane.hits.push_back ({ beat, velocity });
    drumLane.sortHits();
}

void Rhythm::removeHitAt (int lane, double beat)
{
    const ScopedGraphLock sl (*this);

    if (! isValidLane (lane))
        return;

    auto& hits = getActiveStateData().lanes[(size_t) lane].hits;
    // remove_if keeps the remaining hits in their order, so the list stays sorted.
    hits.erase (std::remove_if (hits.begin(), hits.end(),
                                [beat] (const DrumHit& hit)
                                { return std::abs (hit.start - beat) <= hitToleranceBeats; }),
                hits.end());
}

void Rhythm::recordHit (int note, float velocity, double beat)
{
    const ScopedGraphLock sl (*this);
    auto& state = getActiveStateData();

    const auto position = LoopWrapping::wrapIntoLength (beat, state.length);

    int lane = -1;

    // A lane already on this note wins even if it is empty or a lower lane is free. The lane < 0
    // condition ends the search at the first match and skips the next loop once a lane is found.
    for (int i = 0; i < numLanes && lane < 0; ++i)
        if (state.lanes[(size_t) i].midiNote == note)
            lane = i;

    for (int i = 0; i < numLanes && lane < 0; ++i)
    {
        if (state.lanes[(size_t) i].hits.empty())
        {
            state.lanes[(size_t) i].midiNote = juce::jlimit (0, 127, note);
            lane = i;
        }
    }

    // In the fallback the last lane keeps its own MIDI note, so the recorded hit will sound with
    // that note and not the one played. The hit still merges with one already there within the
    // tolerance.
    setHit (lane < 0 ? numLanes - 1 : lane, position, velocity);
}

void Rhythm::setLaneNote (int lane, int note)
{
    const ScopedGraphLock sl (*this);

    if (isValidLane (lane))
        getActiveStateData().lanes[(size_t) lane].midiNote = juce::jlimit (0, 127, note);
}

int Rhythm::getLaneNote (int lane) const
{
    return isValidLane (lane) ? getActiveStateData().lanes[(size_t) lane].midiNote : laneNoteFallback;
}

void Rhythm::clearHits()
{
    const ScopedGraphLock sl (*this);

    for (auto& lane : getActiveStateData().lanes)
        lane.hits.clear();
}

void Rhythm::setLoopStart (double beats)
{
    const ScopedGraphLock sl (*this);
    LoopRangeEdits::setLoopStart (getActiveStateData(), beats);
}

void Rhythm::setLoopEnd (double beats)
{
    const ScopedGraphLock sl (*this);
    // minLoopBeats is a sixteenth of a beat, handed over here and in setLength as the shortest
    // loop to allow.
    LoopRangeEdits::setLoopEnd (getActiveStateData(), beats, minLoopBeats);
}

void Rhythm::setLength (double beats)
{
    const ScopedGraphLock sl (*this);
    LoopRangeEdits::setLength (getActiveStateData(), beats, minLoopBeats);
}

void Rhythm::setOutputRouting (int routing)
{
    const ScopedGraphLock sl (*this);
    getActiveStateData().outputRouting = routing == 0 ? 0 : 1;
}

RhythmState Rhythm::copyActiveState() const
{
    const ScopedGraphLock sl (*this);
    // The return value is built before the lock is released, so the caller gets a consistent copy
    // it can read without locking.
    return getActiveStateData();
}

double Rhythm::getEffectiveLoopEnd() const { return getActiveStateData().getEffectiveLoopEnd(); }

RhythmPlayhead Rhythm::getPlayheadInfo() const
{
    const ScopedGraphLock sl (*this);
    RhythmPlayhead info;
    const auto length = getActiveStateData().length;

    // Progress is measured against the whole length and not the loop: position 3 in a length of 4
    // gives 0.75 even when the loop runs from 2 to 4. A zero length skips the division.
    if (length > 0.0)
        info.progress = juce::jlimit (0.0, 1.0, position / length);

    info.soundingCount = (int) activeNotes.size();
    return info;
}

//==============================================================================
int Rhythm::addStateFromNotes (const std::vector<Note>& notes, double length)
{
    const ScopedGraphLock sl (*this);
    const auto index = addState();

    if (index < 0)
        return -1;

    auto& state = states[index];
    state.length = length;

    // Lane choice below takes an empty hit list to mean that the lane is free, so the lanes must
    // start without hits.
    for (auto& lane : state.lanes)
        lane.hits.clear();

    const auto isPitchOfAnotherNote = [&notes] (int pitch, size_t self)
    {
        for (size_t i = 0; i < notes.size(); ++i)
            if (i != self && notes[i].pitch == pitch)
                return true;

        return false;
    };

    for (size_t n = 0; n < notes.size(); ++n)
    {
        const auto& note = notes[n];
        DrumLane* target = nullptr;

        for (auto& lane : state.lanes)
        {
            if (lane.midiNote == note.pitch)
            {
                target = &lane;
                break;
            }
        }

        if (target == nullptr)
        {
            // Takes the first free lane whose present note no other note needs. With lanes on 36
            // and 38 and the notes 50, 36, the 50 passes over lane 0 and takes lane 1, leaving 36
            // its own lane.
            for (auto& lane : state.lanes)
            {
                if (lane.hits.empty() && ! isPitchOfAnotherNote (lane.midiNote, n))
                {
                    lane.midiNote = note.pitch;
                    target = &lane;
                    break;
                }
            }
        }

        // A note that found no lane is dropped. Only start and velocity are carried over, as hits
        // have a fixed duration.
        if (target != nullptr)
            target->hits.push_back ({ note.start, note.velocity });
    }

    for (auto& lane : state.lanes)
        lane.sortHits();

    return index;
}

void Rhythm::importNotes (const Pattern& pattern)
{
    const ScopedGraphLock sl (*this);
    const auto& source = pattern.getActiveStateData();
    auto& state = getActiveStateData();

    for (auto& lane : state.lanes)
        lane.hits.clear();

    state.length = source.length;

    // Collects each pitch once, in order of first appearance. The source notes are sorted by
    // start, so pitches heard earlier get first choice of the free lanes.
    std::vector<int> pitches;
    for (const auto& note : source.notes)
        if (std::find (pitches.begin(), pitches.end(), note.pitch) == pitches.end())
            pitches.push_back (note.pitch);

    // Maps lane to source pitch, with -1 for a free lane.
    std::array<int, numLanes> pitchOfLane;
    pitchOfLane.fill (-1);

    const auto laneOfPitch = [&pitchOfLane] (int pitch)
    {
        for (int i = 0; i < numLanes; ++i)
            if (pitchOfLane[(size_t) i] == pitch)
                return i;

        return -1;
    };

    // First the pitches that are some lane's default note...
    for (auto pitch : pitches)
        for (size_t i = 0; i < (size_t) numLanes; ++i)
            if (pitchOfLane[i] < 0 && RhythmState::defaultNotes[i] == pitch)
            {
                pitchOfLane[i] = pitch;
                break;
            }

    // ...then the others, in order, on the free lanes from a moving cursor.
    int cursor = 0;
    for (auto pitch : pitches)
    {
        if (laneOfPitch (pitch) >= 0)
            continue;

        // The cursor only moves forward, since the lanes behind it are taken. With ten pitches and
        // no default note among them, the first eight fill lanes 0 to 7 and the last two are left
        // out along with their notes.
        while (cursor < numLanes && pitchOfLane[(size_t) cursor] >= 0)
            ++cursor;

        if (cursor >= numLanes)
            break;

        pitchOfLane[(size_t) cursor++] = pitch;
    }

    // Lanes that received no pitch keep their MIDI note, though their hits are gone.
    for (size_t i = 0; i < (size_t) numLanes; ++i)
        if (pitchOfLane[i] >= 0)
            state.lanes[i].midiNote = juce::jlimit (0, 127, pitchOfLane[i]);

    for (const auto& note : source.notes)
        if (const auto lane = laneOfPitch (note.pitch); lane >= 0)
            state.lanes[(size_t) lane].hits.push_back ({ note.start, note.velocity });

    for (auto& lane : state.lanes)
        lane.sortHits();
}

//==============================================================================
int Rhythm::addState()
{
    const ScopedGraphLock sl (*this);

    return states.add();
}

int Rhythm::duplicateState (int index)
{
    const ScopedGraphLock sl (*this);

    return states.duplicate (index);
}

void Rhythm::removeState (int index)
{
    const ScopedGraphLock sl (*this);

    states.remove (index);
}

void Rhythm::setActiveState (int index)
{
    const ScopedGraphLock sl (*this);

    // When setActive returns false the playhead stays where it is.
    if (! states.setActive (index, [this] { flushNotes(); }))
        return;

    // Both positions are set together, so the next step's window opens at the loop start and does
    // not reach back to the old state's position.
    position = previousPosition = getActiveStateData().loopStart;
}

} // namespace kalvo
