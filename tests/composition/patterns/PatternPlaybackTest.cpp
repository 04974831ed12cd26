/*
 * Drives Pattern::advance in small steps and checks which note events come out, in what order and
 * in which step. RecordingPattern collects the events of a pattern; tests set up notes, loop
 * region and lane state, advance, then compare the recorded starts, pitches and note-offs. Later
 * tests cover mutation with fixed seeds, and edits made between steps, which must be heard in the
 * steps that follow. A pattern here is 4 beats long unless a test changes its length.
 */
#include "composition/patterns/Pattern.h"
#include "support/PatternPassHelpers.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace kalvo;

namespace
{

// start is the position stored in the note, not the time at which it sounded. A delayed or wrapped
// note therefore still shows its own start.
struct RecordedEvent
{
    bool isNoteOn;
    double start;
    int pitch;
    int lane;
};

/** A pattern whose note events are recorded per advance. */
struct RecordingPattern
{
    RecordingPattern()
    {
        // The callback keeps the address of this object, so a RecordingPattern must stay where it
        // was built.
        pattern.setNoteEventCallback (
            [this] (const NoteEvent& e) {
                events.push_back ({ e.isNoteOn, e.note.start, e.note.pitch, e.lane });
            });
    }

    void addNoteAt (double start, double duration = 0.25, int pitch = 60)
    {
        Note note;
        note.start = start;
        note.duration = duration;
        note.pitch = pitch;
        pattern.addNote (note);
    }

    // Clears the earlier events first, so the result and a following countNoteOffs cover this one
    // advance only. A test that calls pattern.advance directly keeps collecting instead.
    std::vector<double> advanceAndCollectOnsets (double beats)
    {
        events.clear();
        pattern.advance (beats);

        std::vector<double> onsets;
        for (const auto& e : events)
            if (e.isNoteOn)
                onsets.push_back (e.start);

        return onsets;
    }

    int countNoteOffs() const
    {
        return (int) std::count_if (events.begin(), events.end(), [] (const RecordedEvent& e) { return ! e.isNoteOn; });
    }

    Pattern pattern;
    std::vector<RecordedEvent> events;
};

struct WindowCase
{
    const char* name;
    int direction;
    float speed;
    bool looping;
    double loopStart, loopEnd;
    double startPosition; // lane 0's position (and previous position) before the steps
    bool startMovingForward;
    std::vector<double> noteStarts;
    std::vector<double> steps;
    // Order matters within a step: a window that crosses the loop end gives the notes before the
    // end first, as in 3.95 and then 0.05.
    std::vector<std::vector<double>> expectedOnsets; // per step, in emission order
};

class PatternEmissionWindows : public testing::TestWithParam<WindowCase>
{
};

} // namespace

TEST_P (PatternEmissionWindows, EmitsEachNoteOfTheWindowOnce)
{
    const auto& c = GetParam();
    RecordingPattern r;

    for (auto start : c.noteStarts)
        r.addNoteAt (start);

    // The reference points into the pattern, so these writes change the live state. They come
    // after the notes are added and before the first step.
    auto& state = r.pattern.getActiveStateData();
    state.loopStart = c.loopStart;
    state.loopEnd = c.loopEnd;

    auto& lane = r.pattern.lanes[0];
    lane.settings.direction = c.direction;
    lane.settings.speedRatio = c.speed;
    lane.settings.looping = c.looping;
    // Both positions have to be set. The window to play runs from where the lane was, so an old
    // previousPosition could make the first step cover beats outside the case.
    lane.position = lane.previousPosition = c.startPosition;
    lane.movingForward = c.startMovingForward;

    // Stops before the loop below would index past the shorter of the two lists.
    ASSERT_EQ (c.steps.size(), c.expectedOnsets.size());

    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        SCOPED_TRACE ("step " + std::to_string (i));
        const auto onsets = r.advanceAndCollectOnsets (c.steps[i]);
        ASSERT_EQ (onsets.size(), c.expectedOnsets[i].size());

        for (size_t n = 0; n < onsets.size(); ++n)
            EXPECT_DOUBLE_EQ (onsets[n], c.expectedOnsets[i][n]);
    }
}

// In the reverse row, 0.6 back from 0 lands on 3.4 and passes 3.5; another 3.0 lands on 0.4 and
// passes 0.5. In the ping-pong wrap row, 3.0 plus 1.2 turns at 4 and ends at 3.8, so 3.9 is passed
// twice but must sound once. In the loop from 1 to 3, the step in from 0 is silent; the next one
// gives 2.5, wraps and gives 1.0. The row names become test names, so they must be unique and use
// letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P (
    PatternPlayback, PatternEmissionWindows,
    testing::Values (
        WindowCase { "ForwardWindowsAreHalfOpen",
                     0,
                     1.0f,
                     true,
                     0,
                     -1,
                     0,
                     true,
                     { 0.0, 0.5 },
                     { 0.5, 0.5 },
                     { { 0.0 }, { 0.5 } } },
        WindowCase { "WrapEmitsBeforeTheLoopEndFirst",
                     0,
                     1.0f,
                     true,
                     0,
                     -1,
                     3.9,
                     true,
                     { 0.05, 3.95 },
                     { 0.2 },
                     { { 3.95, 0.05 } } },
        WindowCase { "ReverseWrapsFromTheStartToTheEnd",
                     1,
                     1.0f,
                     true,
                     0,
                     -1,
                     0,
                     true,
                     { 0.5, 3.5 },
                     { 0.6, 3.0 },
                     { { 3.5 }, { 0.5 } } },
        WindowCase { "DoubleSpeedCoversTheLoopTwiceAsFast",
                     0,
                     2.0f,
                     true,
                     0,
                     -1,
                     0,
                     true,
                     { 0.0, 1.0, 2.0, 3.0 },
                     { 1.0, 1.0 },
                     { { 0.0, 1.0 }, { 2.0, 3.0 } } },
        WindowCase { "EnteringALoopWindowEmitsNothingThenWraps",
                     0,
                     1.0f,
                     true,
                     1,
                     3,
                     0,
                     true,
                     { 0.5, 1.0, 2.5, 3.5 },
                     { 0.1, 1.0 },
                     { {}, { 2.5, 1.0 } } },
        WindowCase { "PingPongWrapsWithoutRepeatingEndNote",
                     2,
                     1.0f,
                     true,
                     0,
                     -1,
                     3.0,
                     true,
                     { 0.5, 3.5, 3.9 },
                     { 1.2, 0.5 },
                     { { 3.5, 3.9 }, { 3.5 } } },
        WindowCase {
            "PingPongReflectsAtTheStart", 2, 1.0f, true, 0, -1, 1.0, false, { 0.25, 1.5 }, { 1.5 }, { { 0.25 } } },
        WindowCase { "NonLoopingLanePlaysTheRegionOnce",
                     0,
                     1.0f,
                     false,
                     0,
                     -1,
                     0,
                     true,
                     { 0.0, 3.5 },
                     { 3.0, 2.0, 4.0 },
                     { { 0.0 }, { 3.5 }, {} } },
        WindowCase { "NotesAtOrPastTheLengthNeverSound",
                     0,
                     1.0f,
                     true,
                     0,
                     -1,
                     0,
                     true,
                     { 4.0, 5.0 },
                     { 2.0, 2.0, 2.0 },
                     { {}, {}, {} } },
        WindowCase {
            "RegionEndingBeforeItsStartStaysSilent", 0, 1.0f, true, 3, 2, 0, true, { 0.5 }, { 0.5, 0.5 }, { {}, {} } }),
    [] (const testing::TestParamInfo<WindowCase>& info) { return std::string (info.param.name); });

// The early note would belong at -0.4, which is already past, so it sounds as soon as its start at
// 0.1 falls in a window. The third step is empty because neither note may sound again within the
// same pass.
TEST (PatternPlayback, TimingOffsetDelaysTheNoteOnByLaneBeats)
{
    RecordingPattern r;
    Note delayed;
    delayed.start = 0.0;
    delayed.timingOffset = 0.5;
    r.pattern.addNote (delayed);

    Note early;
    early.start = 0.1;
    early.pitch = 72;
    early.timingOffset = -0.5;
    r.pattern.addNote (early);

    // A negative offset plays at once; half a beat after the note at 0 falls at the end of the second step.
    EXPECT_EQ (r.advanceAndCollectOnsets (0.25), std::vector<double> { 0.1 });
    EXPECT_EQ (r.advanceAndCollectOnsets (0.25), std::vector<double> { 0.0 });
    EXPECT_TRUE (r.advanceAndCollectOnsets (0.25).empty());
}

TEST (PatternPlayback, NoteOffComesAfterTheDurationShortenedByALatePickup)
{
    RecordingPattern r;
    r.addNoteAt (0.0, 1.0, 60);
    r.addNoteAt (2.0, 0.0, 62); // zero duration still ends, in the next tick

    // Picked up at 0.25: 0.75 beat left, so the note-off falls in the advance that reaches 1.0.
    for (int tick = 1; tick <= 3; ++tick)
    {
        r.advanceAndCollectOnsets (0.25);
        EXPECT_EQ (r.countNoteOffs(), 0) << tick;
    }

    r.advanceAndCollectOnsets (0.25);
    EXPECT_EQ (r.countNoteOffs(), 1);

    // The lane moves from 1.0 to 2.1 and passes the note at 2.0. Even with no duration, its
    // note-off waits for the next advance, so note-on and note-off never share a step.
    r.advanceAndCollectOnsets (1.1); // picks up the zero-length note
    EXPECT_EQ (r.countNoteOffs(), 0);
    r.advanceAndCollectOnsets (0.01);
    EXPECT_EQ (r.countNoteOffs(), 1);
    // Zero here means that no note is still sounding or waiting to start.
    EXPECT_EQ (r.pattern.getActivityCount(), 0);
}

TEST (PatternPlayback, LaneTransformsApplyInOrder)
{
    struct Case
    {
        int pitchOffset;
        bool inverted;
        int pitch;
        int expected;
    };
    // Inversion mirrors the pitch around 60, as 120 minus pitch, so 64 becomes 56. The offset
    // comes first: for pitch 120 with offset 12, inverting before adding would give 12, not 0. The
    // last row goes without inversion and stops at the upper limit: 125 plus 5 gives 127.
    const Case cases[] = {
        { 0, true, 60, 60 },
        { 0, true, 64, 56 },
        { 12, true, 120, 0 }, // clamped to 127 first, then 120 - 127 clamps to 0
        { 5, false, 125, 127 },
    };

    for (const auto& c : cases)
    {
        RecordingPattern r;
        r.addNoteAt (0.0, 0.25, c.pitch);
        r.pattern.lanes[0].settings.pitchOffset = c.pitchOffset;
        r.pattern.lanes[0].settings.inverted = c.inverted;
        r.advanceAndCollectOnsets (0.1);
        // The next line reads the first event, so an empty list must end the test here.
        ASSERT_FALSE (r.events.empty());
        EXPECT_EQ (r.events[0].pitch, c.expected) << c.pitch;
    }
}

TEST (PatternPlayback, TransposeAndVelocityParametersIncludeModulation)
{
    RecordingPattern r;
    Note note;
    note.velocity = 0.6f;
    r.pattern.addNote (note);
    r.pattern.setParameterValue ("transpose", 2.0f);
    // The modulation is added to the set value before rounding: 2.0 plus 0.5 gives 3 semitones and
    // so pitch 63. Rounding the two apart, or rounding 2.5 to the nearest even number, could give
    // another pitch.
    r.pattern.setParameterModulation ("transpose", 0.5f); // 2.5 rounds away from zero
    r.pattern.setParameterValue ("velocityScale", 2.0f);

    float velocity = 0.0f;
    // This callback takes the place of the recorder's own, because velocity isn't part of a
    // RecordedEvent. If both were called, the count of one event below would fail.
    r.pattern.setNoteEventCallback (
        [&] (const NoteEvent& e)
        {
            if (e.isNoteOn)
            {
                velocity = e.note.velocity;
                r.events.push_back ({ true, e.note.start, e.note.pitch, e.lane });
            }
        });
    r.pattern.advance (0.1);

    ASSERT_EQ (r.events.size(), 1u);
    EXPECT_EQ (r.events[0].pitch, 63);
    // 0.6 times 2.0 would be 1.2, so the velocity has to be limited to 1.
    EXPECT_FLOAT_EQ (velocity, 1.0f);
}

TEST (PatternPlayback, LaneCommandsApplyAtTheNextWholeBeat)
{
    RecordingPattern r;
    r.addNoteAt (0.0, 2.0, 60);
    r.pattern.advance (0.5); // lane 0 sounds the note
    r.pattern.getActiveStateData().loopStart = 0.0;

    // Commands wait in the lane until playback crosses a whole beat. Elapsed time goes from 0.5 to
    // 0.8, where nothing may happen, and then to 1.1, where both commands take effect.
    r.pattern.lanes[0].pendingCommand = PatternLane::stopLane;
    r.pattern.lanes[1].pendingCommand = PatternLane::startLane;
    r.pattern.advance (0.3); // elapsed 0.8: not yet
    EXPECT_TRUE (r.pattern.lanes[0].settings.enabled);

    r.events.clear();
    r.pattern.advance (0.3); // crosses beat 1
    EXPECT_FALSE (r.pattern.lanes[0].settings.enabled);
    EXPECT_TRUE (r.pattern.lanes[1].settings.enabled);
    ASSERT_FALSE (r.events.empty());
    // The note on lane 0 lasts 2 beats and is still sounding, so stopping the lane must end it at
    // once. Otherwise it would hang.
    EXPECT_FALSE (r.events[0].isNoteOn);
    EXPECT_EQ (r.events[0].lane, 0);
    // The started lane moves by the full step of 0.3, not just by the 0.1 that lies after the
    // beat.
    EXPECT_DOUBLE_EQ (r.pattern.lanes[1].position, 0.3);
}

TEST (PatternPlayback, ChangingStateSendsNoteOffsAndDropsWaitingNotes)
{
    RecordingPattern r;
    r.addNoteAt (0.0, 2.0, 60);
    Note waiting;
    waiting.start = 0.05;
    waiting.timingOffset = 1.0;
    r.pattern.addNote (waiting);
    r.pattern.advance (0.1);
    // The two are the sounding note 60 and the note still held back by its offset of one beat.
    ASSERT_EQ (r.pattern.getActivityCount(), 2);

    ASSERT_EQ (r.pattern.addState(), 1);
    r.events.clear();
    r.pattern.setActiveState (1);

    // Just one event may come out: the note-off of pitch 60. The waiting note never sounded, so it
    // is dropped without a note-on or note-off.
    ASSERT_EQ (r.events.size(), 1u);
    EXPECT_FALSE (r.events[0].isNoteOn);
    EXPECT_EQ (r.events[0].pitch, 60);
    EXPECT_EQ (r.pattern.getActivityCount(), 0);
}

TEST (PatternPlayback, ResetSendsTheNoteOffsOfItsSoundingNotes)
{
    RecordingPattern r;
    r.addNoteAt (0.0, 2.0, 60);
    r.addNoteAt (0.0, 2.0, 64);
    r.pattern.advance (0.1);
    ASSERT_EQ (r.pattern.getActivityCount(), 2);

    r.events.clear();
    r.pattern.reset();

    EXPECT_EQ (r.countNoteOffs(), 2);
    // Together with the count above, this shows that reset sent the two note-offs and nothing
    // else.
    EXPECT_EQ (r.events.size(), 2u);
    EXPECT_EQ (r.pattern.getActivityCount(), 0);

    // Nothing is left to end later.
    r.events.clear();
    // The notes at 0 start again here, which is why only note-offs are counted.
    r.pattern.advance (0.05);
    EXPECT_EQ (r.countNoteOffs(), 0);
}

TEST (PatternPlayback, LoopEndOfLaneZeroCallsTheListener)
{
    RecordingPattern r;
    int loopEnds = 0;
    r.pattern.onLoopEnd = [&] { ++loopEnds; };

    for (int i = 0; i < 16; ++i)
        r.pattern.advance (0.5);

    // 16 steps of 0.5 are 8 beats, or two loops of 4. The last step lands right on the loop end,
    // so reaching the end has to count without going past it.
    EXPECT_EQ (loopEnds, 2);
}

//==============================================================================
namespace
{
// Eight notes, half a beat apart, fill the 4 beats. The pitches go up in steps of 2 from 60 to 68
// and start again with the sixth note.
std::vector<Note> makeMelody()
{
    std::vector<Note> notes;
    for (int i = 0; i < 8; ++i)
    {
        Note n;
        n.start = i * 0.5;
        n.duration = 0.4;
        n.pitch = 60 + (i % 5) * 2;
        n.velocity = 0.7f;
        notes.push_back (n);
    }
    return notes;
}

// Writes to the state that is active at the time of the call. With accumulation 0 each pass varies
// the original notes; with 1 changes build on the pass before, held within 3 semitones by
// maxPitchDeviation.
void enableMutation (Pattern& p, float accumulation)
{
    auto& m = p.getActiveStateData().mutation;
    m.enabled = true;
    m.pitchDrift = 0.6f;
    m.timingDrift = 0.5f;
    m.velocityDrift = 0.5f;
    m.noteDrop = 0.1f;
    m.noteAdd = 0.5f;
    m.driftAccumulation = accumulation;
    m.maxPitchDeviation = 3;
}

// Eight ticks of 0.5 make one loop of 4 beats. The notes are copied after the eighth tick, when
// the loop end has been reached and the mutation has been applied, so the first entry is already a
// variation.
std::vector<std::vector<Note>> runLoops (Pattern& p, int loops)
{
    std::vector<std::vector<Note>> passes;
    for (int i = 0; i < loops; ++i)
    {
        for (int tick = 0; tick < 8; ++tick)
            p.advance (0.5);
        passes.push_back (p.getActiveStateData().notes);
    }
    return passes;
}
}

TEST (PatternMutation, SameSeedGivesTheSameVariations)
{
    Pattern a, b;
    for (auto* p : { &a, &b })
    {
        p->addNotes (makeMelody());
        enableMutation (*p, 0.0f);
        p->setRandomSeed (1234);
    }

    const auto passesA = runLoops (a, 6);
    const auto passesB = runLoops (b, 6);
    EXPECT_EQ (passesA, passesB);

    // Unfrozen, every loop is a fresh variation of the original notes.
    EXPECT_NE (passesA[0], passesA[1]);
    // The original melody has to stay as it was, since it is the source of each new variation.
    EXPECT_EQ (a.getActiveStateData().originalNotes, makeMelody());

    Pattern c;
    c.addNotes (makeMelody());
    enableMutation (c, 0.0f);
    c.setRandomSeed (1235);
    // A neighbouring seed must lead somewhere else, which shows that the seed is really used and
    // the equal runs above aren't equal by default.
    EXPECT_NE (runLoops (c, 6), passesA);
}

TEST (PatternMutation, FrozenPatternRepeatsTheSameMutatedLoop)
{
    Pattern p;
    p.addNotes (makeMelody());
    enableMutation (p, 1.0f);
    p.setRandomSeed (99);
    p.setFrozen (true);

    const auto passes = runLoops (p, 4);
    // The frozen loop has been mutated once and is then held. Even with full accumulation, later
    // loops must neither drift further nor return to the plain melody.
    EXPECT_NE (passes[0], makeMelody());
    for (size_t i = 1; i < passes.size(); ++i)
        EXPECT_EQ (passes[i], passes[0]) << i;
}

TEST (PatternMutation, AccumulatedPitchDriftStaysWithinTheDeviation)
{
    Pattern p;
    const auto original = makeMelody();
    p.addNotes (original);
    enableMutation (p, 1.0f);
    auto& m = p.getActiveStateData().mutation;
    // Notes are compared with the original by index. Dropping or adding notes would shift the
    // indices, and moving starts could reorder the list, so all three are switched off.
    m.noteDrop = 0.0f;
    m.noteAdd = 0.0f;
    m.timingDrift = 0.0f; // keeps notes at their index
    m.pitchDrift = 1.0f;
    p.setRandomSeed (7);

    bool wandered = false;
    for (int pass = 0; pass < 40; ++pass)
    {
        // Calls the mutation directly, without playback; 40 passes give the drift plenty of
        // chances to reach its limit.
        p.mutate();
        const auto& notes = p.getActiveStateData().notes;
        ASSERT_EQ (notes.size(), original.size());

        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_LE (std::abs (notes[i].pitch - original[i].pitch), 3);
            wandered = wandered || std::abs (notes[i].pitch - original[i].pitch) > 2;
        }
    }
    // Requires that some note got the full 3 semitones away. Without this, a mutation that did
    // nothing would pass the limit check too.
    EXPECT_TRUE (wandered);
}

TEST (PatternMutation, SeedDrivesTheMutationGeneratorThroughTheMask)
{
    Pattern p;
    p.setRandomSeed (5);
    // The seed is combined with the mask by exclusive or before it reaches the generator.
    // Comparing the first number drawn is enough to notice a changed mask or seeding, either of
    // which would change the variations a seed gives.
    std::mt19937_64 expected (5 ^ Pattern::mutationSeedMask);
    EXPECT_EQ (p.mutationRandom(), expected());

    Pattern fresh;
    // A pattern that was never seeded starts its mutation generator at 42 itself, without the
    // mask.
    std::mt19937_64 fortyTwo (42);
    EXPECT_EQ (fresh.mutationRandom(), fortyTwo());
}

// Playback may keep data derived from the notes, so each way of changing them has to make the next
// pass use the new ones. A new method that writes notes should get a row here.
TEST (PatternPlayback, EveryNoteWriterIsHeardOnTheNextPass)
{
    struct Case
    {
        const char* writer;
        // A plain function pointer, so the lambdas can't capture anything; each edit works only
        // through the pattern it is given.
        void (*edit) (Pattern&);
    };

    const Case cases[] = {
        { "addNote",
          [] (Pattern& p) {
              p.addNote ({ 3.0, 0.25, 70 });
          } },
        { "addNotes",
          [] (Pattern& p) {
              p.addNotes ({ { 0.25, 0.25, 71 }, { 3.75, 0.25, 72 } });
          } },
        { "recordNote", [] (Pattern& p) { p.recordNote (73, 0.5f, 6.5, 0.25); } },
        { "removeNote", [] (Pattern& p) { p.removeNote (1); } },
        { "clearNotes", [] (Pattern& p) { p.clearNotes(); } },
        { "setLength", [] (Pattern& p) { p.setLength (2.0); } },
        { "in-place edit", [] (Pattern& p) { p.getActiveStateData().notes.edit()[0].start = 3.25; } },
        { "in-place edit, sorted",
          [] (Pattern& p)
          {
              // Moves the third note from 2.5 to before the first one, so sorting changes the
              // indices of all three notes. The row above leaves its moved note out of order
              // instead, and that has to play correctly too.
              p.getActiveStateData().notes.edit()[2].start = 0.125;
              p.sortNotes();
          } },
        { "new state",
          [] (Pattern& p) {
              // addStateWithNotes returns the index of the new state, but the state isn't heard
              // until setActiveState gets that index.
              p.setActiveState (p.addStateWithNotes ({ { 1.25, 0.25, 74 } }, 4.0));
          } },
        { "duplicated state edited",
          [] (Pattern& p)
          {
              p.setActiveState (p.duplicateState (0));
              p.getActiveStateData().notes.edit()[1].pitch = 75;
          } },
        { "back to the first state",
          [] (Pattern& p)
          {
              // Leaves the first state and returns to it. Its own notes haven't changed, yet
              // nothing kept from the state in between may be used for it.
              const auto first = p.getActiveState();
              p.setActiveState (p.addStateWithNotes ({ { 1.25, 0.25, 74 } }, 4.0));
              p.setActiveState (first);
          } },
        { "restoreOriginalNotes",
          [] (Pattern& p)
          {
              // The snapshot has to come before addNote: restoring then removes pitch 76 and
              // leaves the three notes from the setup.
              p.snapshotOriginalNotes();
              p.addNote ({ 2.0, 0.25, 76 });
              p.restoreOriginalNotes();
          } },
        { "loadState",
          [] (Pattern& p)
          {
              Pattern other;
              other.clearNotes();
              other.addNotes ({ { 0.75, 0.25, 77 }, { 2.25, 0.25, 78 } });
              p.loadState (other.saveState());
          } },
        { "whole state assigned",
          [] (Pattern& p)
          {
              // auto makes a separate copy here, so the push_back doesn't touch the pattern. The
              // new note arrives only with the assignment, and not through edit() on the active
              // list.
              auto copy = p.getActiveStateData();
              copy.notes.edit().push_back ({ 3.5, 0.25, 79 });
              p.getActiveStateData() = copy;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.writer);
        Pattern pattern;
        pattern.clearNotes();
        pattern.addNotes ({ { 0.5, 0.25, 60 }, { 1.5, 0.25, 62 }, { 2.5, 0.25, 64 } });
        // Playing a pass before the edit matters: it lets playback set up whatever it keeps, so
        // that the second pass would show stale data.
        ASSERT_EQ (test::playPatternPass (pattern), test::expectedPatternPass (pattern));

        c.edit (pattern);
        EXPECT_EQ (test::playPatternPass (pattern), test::expectedPatternPass (pattern));
    }
}

TEST (PatternPlayback, RandomLoopsPlayEveryNoteOfTheRegionOncePerPass)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (int trial = 0; trial < 40; ++trial)
    {
        SCOPED_TRACE ("trial " + std::to_string (trial));
        RecordingPattern r;
        r.pattern.clearNotes();
        const auto length = 1.0 + std::floor (unit (random) * 8.0);
        r.pattern.setLength (length);

        // Each note gets its own pitch, 40 to 51, so the pitch alone tells which note was heard,
        // even when starts coincide. Starts lie on a grid of 1/16 beat inside the length.
        for (int n = 0; n < 12; ++n)
            r.addNoteAt (std::floor (unit (random) * length * 16.0) / 16.0, 0.125, 40 + n);

        const auto lo = std::floor (unit (random) * length * 2.0) / 4.0;
        r.pattern.setLoopStart (std::min (lo, length - 0.5));
        r.pattern.setLoopEnd (length - std::floor (unit (random) * 2.0) / 4.0);
        // The region is read back from the pattern after both setters, so the expectation follows
        // the bounds that playback really uses.
        const auto loopStart = r.pattern.getActiveStateData().loopStart;
        const auto loopEnd = r.pattern.getEffectiveLoopEnd();

        std::multiset<int> inRegion;
        // Like the windows, the region includes its start and leaves out its end.
        for (const auto& note : r.pattern.copyNotes())
            if (note.start >= loopStart && note.start < loopEnd)
                inRegion.insert (note.pitch);

        // Steps of odd sizes, each shorter than the region (at least 1/4 beat), so that windows end on
        // note starts and the loop end and cross the wrap.
        r.pattern.reset();
        // Has to follow reset, so that the chosen place is where playback begins. Starting right
        // at the loop start avoids the silent step that a lane makes when it enters the region
        // from outside.
        r.pattern.lanes[0].position = r.pattern.lanes[0].previousPosition = loopStart;
        r.events.clear();
        const auto passes = 3.0;
        const auto total = passes * (loopEnd - loopStart);
        const double steps[] = { 0.0625, 0.1, 0.125, 0.03125, 0.2 };
        double played = 0.0;

        for (int i = 0; played < total; ++i)
        {
            // The last step is cut to what is left, so playback stops at the end of the third
            // pass. A longer step would wrap and add notes of a fourth.
            const auto step = std::min (steps[i % 5], total - played);
            r.pattern.advance (step);
            played += step;
        }

        std::multiset<int> heard;
        for (const auto& e : r.events)
            if (e.isNoteOn)
                heard.insert (e.pitch);

        // A multiset keeps repeats, so each pitch in the region is expected three times; one
        // missing or doubled note makes the sets differ.
        std::multiset<int> expected;
        for (int pass = 0; pass < (int) passes; ++pass)
            expected.insert (inRegion.begin(), inRegion.end());

        EXPECT_EQ (heard, expected);
    }
}

TEST (PatternPlayback, StepsFollowTheActiveStateWrittenBetweenThem)
{
    struct Case
    {
        const char* writer;
        void (*edit) (Pattern&);
        // The lane is at 1.0 when the edit comes. With the loop end moved to 2.0, the next beat
        // gives 1.5, then the lane wraps and gives 0.5. With the loop start moved to 1.0, it plays
        // on to 4 and wraps to 1.0, so 1.5 comes in the fourth beat.
        std::vector<std::vector<double>> onsetsPerBeat; // the beats after the edit
    };

    // Notes at 0.5, 1.5, 2.5 and 3.5 of 4 beats; one beat has played when the edit comes.
    const Case cases[] = {
        { "loop end written in place",
          [] (Pattern& p) { p.getActiveStateData().loopEnd = 2.0; },
          { { 1.5 }, { 0.5 } } },
        { "loop end through the state list",
          [] (Pattern& p) { p.states[p.getActiveState()].loopEnd = 2.0; },
          { { 1.5 }, { 0.5 } } },
        { "setLoopEnd", [] (Pattern& p) { p.setLoopEnd (2.0); }, { { 1.5 }, { 0.5 } } },
        { "length written in place", [] (Pattern& p) { p.getActiveStateData().length = 2.0; }, { { 1.5 }, { 0.5 } } },
        { "setLength", [] (Pattern& p) { p.setLength (3.0); }, { { 1.5 }, { 2.5 }, { 0.5 } } },
        { "loop start written in place",
          [] (Pattern& p) { p.getActiveStateData().loopStart = 1.0; },
          { { 1.5 }, { 2.5 }, { 3.5 }, { 1.5 } } },
        { "notes replaced in place",
          [] (Pattern& p) {
              // The lane keeps its position when notes are replaced: 1.25 sounds in the beat from
              // 1 to 2, then again four beats later.
              p.getActiveStateData().notes = std::vector<Note> { { 1.25, 0.25, 61 } };
          },
          { { 1.25 }, {}, {}, {}, { 1.25 } } },
        { "another state made active",
          [] (Pattern& p) {
              // Changing the state starts the lane from 0 again. The first beat after the edit
              // gives 0.75, the second is silent, and at length 2 the note returns in the third.
              p.setActiveState (p.addStateWithNotes ({ { 0.75, 0.25, 61 } }, 2.0));
          },
          { { 0.75 }, {}, { 0.75 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.writer);
        RecordingPattern r;
        r.pattern.clearNotes();

        for (auto start : { 0.5, 1.5, 2.5, 3.5 })
            r.addNoteAt (start);

        // Confirms the state before the edit: one beat played, the note at 0.5 heard and the lane
        // at 1.0, which the expected onsets rely on.
        ASSERT_EQ (r.advanceAndCollectOnsets (1.0), std::vector<double> { 0.5 });
        c.edit (r.pattern);

        for (size_t beat = 0; beat < c.onsetsPerBeat.size(); ++beat)
            EXPECT_EQ (r.advanceAndCollectOnsets (1.0), c.onsetsPerBeat[beat]) << "beat " << beat;
    }
}
