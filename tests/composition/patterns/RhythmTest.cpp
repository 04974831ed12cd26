/*
 * Checks Rhythm, which keeps its hits in eight lanes with one MIDI note each. Hits are set by
 * hand, recorded, or imported from notes, and the tests follow which lane a pitch ends up on.
 * Playback is checked through the note event callback while the rhythm is advanced by small steps.
 * Other tests cover the limit on states and a round trip through the factory.
 */
#include "composition/nodes/NodeFactory.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// The callback holds a pointer to this object, so it must stay where it was built: in a copy the
// pointer would still lead to the original.
struct RecordingRhythm
{
    RecordingRhythm()
    {
        rhythm.setNoteEventCallback ([this] (const NoteEvent& e) { events.push_back (e); });
    }

    /** Advances in ticks and returns the positions (elapsed beats) of the events. */
    std::vector<std::pair<double, bool>> play (double beats, double tick)
    {
        std::vector<std::pair<double, bool>> timeline;
        double elapsed = 0.0;

        // The margin keeps rounding in the summed ticks from adding one tick too many. Events are
        // cleared before each tick so that none is listed twice, and they are stamped with the end
        // of their tick.
        while (elapsed < beats - 1e-9)
        {
            events.clear();
            rhythm.advance (tick);
            elapsed += tick;

            for (const auto& e : events)
                timeline.push_back ({ elapsed, e.isNoteOn });
        }

        return timeline;
    }

    Rhythm rhythm;
    std::vector<NoteEvent> events;
};
}

TEST (Rhythm, SetHitWithinToleranceChangesTheExistingHit)
{
    Rhythm r;
    r.setHit (0, 1.0, 0.5f);
    // 1.005 is 0.005 beat from the first hit and changes its velocity. 1.02 is 0.02 away, outside
    // the tolerance, and adds a second hit whose velocity of 2 is limited to 1.
    r.setHit (0, 1.005, 0.9f);
    auto& hits = r.getActiveStateData().lanes[0].hits;
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_FLOAT_EQ (hits[0].velocity, 0.9f);

    r.setHit (0, 1.02, 2.0f);
    ASSERT_EQ (hits.size(), 2u);
    EXPECT_FLOAT_EQ (hits[1].velocity, 1.0f);

    r.setHit (8, 0.0, 1.0f); // no such lane
    // These two are 0.014 apart and stay separate hits, yet both lie within the tolerance of 2.0.
    // One removal there must take both.
    r.setHit (1, 1.995, 1.0f);
    r.setHit (1, 2.009, 1.0f);
    r.removeHitAt (1, 2.0);
    EXPECT_TRUE (r.getActiveStateData().lanes[1].hits.empty());
    // A lane that does not exist reports note 60.
    EXPECT_EQ (r.getLaneNote (8), 60);
}

TEST (Rhythm, RecordingFindsOrTakesALane)
{
    Rhythm r;
    r.recordHit (38, 0.8f, 5.25); // 4-beat state: wraps to 1.25
    ASSERT_EQ (r.getActiveStateData().lanes[1].hits.size(), 1u);
    EXPECT_DOUBLE_EQ (r.getActiveStateData().lanes[1].hits[0].start, 1.25);

    // Lane 1 already plays 38, so the hit goes there again, with -0.5 wrapped to 3.5 on 4 beats.
    r.recordHit (38, 0.8f, -0.5);
    EXPECT_DOUBLE_EQ (r.getActiveStateData().lanes[1].hits[1].start, 3.5);

    r.recordHit (70, 0.8f, 0.0); // lane 0 is the first without hits
    EXPECT_EQ (r.getLaneNote (0), 70);

    // Lanes 0 and 1 have hits already. Filling 2 to 7 leaves no free lane for a new pitch.
    for (int lane = 2; lane < 8; ++lane)
        r.setHit (lane, 0.0, 0.5f);

    // The hit then goes to the last lane, which keeps its note 51 and now has two hits.
    r.recordHit (81, 0.8f, 2.0); // every lane has other notes and hits
    EXPECT_EQ (r.getLaneNote (7), 51);
    EXPECT_EQ (r.getActiveStateData().lanes[7].hits.size(), 2u);
}

TEST (Rhythm, HitsSoundOncePerLoopForAQuarterBeat)
{
    RecordingRhythm rr;
    // 3.99 falls in the last tick of the loop, from 3.984375 to 4.0, where an onset could get lost
    // or sound twice at the wrap.
    rr.rhythm.setHit (0, 3.99, 1.0f);
    rr.rhythm.setHit (1, 4.0, 1.0f); // at the loop end: never sounds
    rr.rhythm.setHit (2, 1.0, 0.5f);

    constexpr double tick = 1.0 / 64.0; // exact in binary
    const auto timeline = rr.play (8.0, tick);
    int onsets = 0;
    for (const auto& [when, isOn] : timeline)
        onsets += isOn ? 1 : 0;
    // The hits on lanes 0 and 2 sound once in each of the two 4-beat loops: 2 * 2 = 4.
    EXPECT_EQ (onsets, 4);

    // The hit at 1.0 sounds in the tick whose window holds it and ends in the
    // first later tick that uses up its 0.25 beat counted from the hit.
    ASSERT_GE (timeline.size(), 2u);
    EXPECT_DOUBLE_EQ (timeline[0].first, 1.0 + tick);
    EXPECT_TRUE (timeline[0].second);
    EXPECT_DOUBLE_EQ (timeline[1].first, 1.25);
    EXPECT_FALSE (timeline[1].second);
}

TEST (Rhythm, VelocityParameterScalesAndClamps)
{
    RecordingRhythm rr;
    rr.rhythm.setHit (0, 0.0, 0.9f);
    rr.rhythm.setParameterValue ("velocityScale", 2.0f);
    // The product 0.9 * 2 = 1.8 must be limited to 1.0 in the event. A single event is expected,
    // as the quarter-beat note has not ended after 0.1.
    rr.rhythm.advance (0.1);
    ASSERT_EQ (rr.events.size(), 1u);
    EXPECT_FLOAT_EQ (rr.events[0].note.velocity, 1.0f);
    EXPECT_EQ (rr.events[0].note.pitch, 36);
    EXPECT_EQ (rr.events[0].lane, 0);
    EXPECT_DOUBLE_EQ (rr.events[0].note.duration, 0.25);
}

TEST (Rhythm, WrapCallsTheLoopEndListenerAndResetFlushes)
{
    RecordingRhythm rr;
    int loopEnds = 0;
    rr.rhythm.onLoopEnd = [&] { ++loopEnds; };
    rr.rhythm.setHit (0, 3.9, 1.0f);
    // Stops at 3.95 with the hit from 3.9 still sounding. The next 0.1 passes beat 4 and must call
    // the listener once.
    rr.rhythm.advance (3.95);
    EXPECT_EQ (rr.rhythm.getActivityCount(), 1);
    rr.rhythm.advance (0.1);
    EXPECT_EQ (loopEnds, 1);

    rr.events.clear();
    rr.rhythm.reset();
    EXPECT_EQ (rr.rhythm.getActivityCount(), 0);
    EXPECT_DOUBLE_EQ (rr.rhythm.position, 0.0);
}

TEST (Rhythm, ImportMapsDefaultNotesFirstThenFreeLanes)
{
    Pattern p;
    // 36 and 38 are the default notes of lanes 0 and 1. The eight others compete for the six
    // remaining lanes, so 2 + 6 = 8 pitches are mapped.
    for (int pitch : { 36, 60, 38, 61, 62, 63, 64, 65, 66, 67 })
    {
        Note n;
        n.start = 0.5;
        n.pitch = pitch;
        n.velocity = 0.7f;
        p.addNote (n);
    }
    p.getActiveStateData().length = 8.0;

    Rhythm r;
    // The import must replace the old hit at 3.0 in the active state and leave this second state
    // empty.
    r.addState();
    r.setHit (0, 3.0, 1.0f);
    r.importNotes (p);

    // Note order after sorting equal starts is not fixed, so check the mapping by content.
    const auto& state = r.getActiveStateData();
    EXPECT_DOUBLE_EQ (state.length, 8.0);
    EXPECT_EQ (state.lanes[0].midiNote, 36);
    EXPECT_EQ (state.lanes[1].midiNote, 38);

    int mappedHits = 0;
    for (const auto& lane : state.lanes)
    {
        for (const auto& hit : lane.hits)
        {
            EXPECT_DOUBLE_EQ (hit.start, 0.5);
            ++mappedHits;
        }
    }
    EXPECT_EQ (mappedHits, 8); // two of the ten pitches find no free lane
    EXPECT_TRUE (r.states[1].lanes[0].hits.empty());
}

TEST (Rhythm, ImportPutsANewPitchOnTheFirstLaneNotTakenByADefault)
{
    Pattern p;
    double start = 0.0;
    // 60 comes before 38. Handing out lanes in note order would give it lane 1, so pitches that
    // match a default note must be placed first. 60 then gets lane 2, and lane 3 keeps its 46.
    for (int pitch : { 36, 60, 38 })
    {
        Note n;
        n.start = start++;
        n.pitch = pitch;
        p.addNote (n);
    }

    Rhythm r;
    r.importNotes (p);
    EXPECT_EQ (r.getLaneNote (0), 36);
    EXPECT_EQ (r.getLaneNote (1), 38);
    EXPECT_EQ (r.getLaneNote (2), 60);
    EXPECT_EQ (r.getLaneNote (3), 46);
}

TEST (Rhythm, AddStateFromNotesFillsLanesByPitch)
{
    std::vector<Note> notes;
    for (auto [start, pitch] : { std::pair { 0.0, 38 }, { 1.0, 70 }, { 2.0, 38 } })
    {
        Note n;
        n.start = start;
        n.pitch = pitch;
        notes.push_back (n);
    }

    Rhythm r;
    // Both 38s go to lane 1, and 70 takes lane 0, the first one free. The new state is filled
    // without becoming active.
    const auto index = r.addStateFromNotes (notes, 8.0);
    ASSERT_EQ (index, 1);
    EXPECT_EQ (r.getActiveState(), 0);
    const auto& state = r.states[index];
    EXPECT_EQ (state.lanes[1].hits.size(), 2u);
    EXPECT_EQ (state.lanes[0].midiNote, 70);
    EXPECT_EQ (state.lanes[0].hits.size(), 1u);

    // Two states exist, so fourteen more reach the limit of 16. Both ways of adding must then
    // refuse with -1.
    for (int i = 2; i < 16; ++i)
        r.addState();
    EXPECT_EQ (r.addState(), -1);
    EXPECT_EQ (r.addStateFromNotes (notes, 4.0), -1);
}

TEST (Rhythm, SavedFormRoundTripsThroughTheFactory)
{
    Rhythm r;
    r.setHit (3, 1.5, 0.25f);
    r.setLaneNote (3, 47);
    // Set before the state is duplicated, so that the copy has it too. The checks after loading
    // read state 1, the copy, and so cover duplicating as well as saving.
    r.getActiveStateData().loopEnd = 2.0;
    r.duplicateState (0);
    r.setActiveState (1);

    const auto tree = r.saveState();
    EXPECT_EQ (tree["nodeType"].toString(), "Rhythm");

    auto restored = createFromState (juce::ValueTree::fromXml (tree.toXmlString()));
    auto* loaded = dynamic_cast<Rhythm*> (restored.get());
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getNumStates(), 2);
    EXPECT_EQ (loaded->getActiveState(), 1);
    EXPECT_EQ (loaded->getLaneNote (3), 47);
    ASSERT_EQ (loaded->getActiveStateData().lanes[3].hits.size(), 1u);
    EXPECT_DOUBLE_EQ (loaded->getActiveStateData().lanes[3].hits[0].start, 1.5);
    EXPECT_DOUBLE_EQ (loaded->getEffectiveLoopEnd(), 2.0);
}
