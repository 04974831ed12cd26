/*
 * Proves that a pattern the clock may skip while it has nothing due sounds the same as one stepped
 * every time. The fixture plays two equal patterns, one on a clock lane and one advanced by hand
 * from onAfterTick, and records their note events with the tick they came at. The tests then
 * compare the two lists, first for plain playback and then with the same edit made to both
 * patterns between steps.
 */
#include "composition/clock/PolyrhythmClock.h"
#include "composition/patterns/Pattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

using namespace kalvo;

namespace
{
struct StepEvent
{
    int tick;
    bool isNoteOn;
    int pitch;
    int lane;
    double dueBeat;

    // Bit for bit: a note-off sent outside a step is due at no beat (not a number) in both.
    bool operator== (const StepEvent& other) const
    {
        // An ordinary comparison would call two not-a-number beats different, and it would accept
        // tiny differences no more than this does; comparing the bytes handles both.
        return tick == other.tick && isNoteOn == other.isNoteOn && pitch == other.pitch && lane == other.lane
               && std::memcmp (&dueBeat, &other.dueBeat, sizeof (double)) == 0;
    }
};

// GoogleTest finds this by its name and argument type and uses it to print events when the lists
// differ.
void PrintTo (const StepEvent& e, std::ostream* os)
{
    *os << "tick " << e.tick << (e.isNoteOn ? " on " : " off ") << e.pitch << " lane " << e.lane << " due "
        << e.dueBeat;
}

/** Sixteenths of 0.2 beats in a one-bar loop, as the playback bench plays them. */
void addSixteenths (Pattern& pattern)
{
    pattern.clearNotes();

    // Sixteen notes a quarter beat apart fill four beats. Each leaves 0.05 beats of silence before
    // the next, so every note-off falls clear of the following note-on.
    for (int step = 0; step < 16; ++step)
    {
        Note note;
        note.start = step * 0.25;
        note.duration = 0.2;
        note.pitch = 40 + step;
        pattern.addNote (note);
    }
}

/** The same pattern twice: one on the clock's lane, which the clock may leave out of its
    steps, and one the test steps itself after every clock step, with the same beats. */
struct ParkedAndSteppedPatterns : public ::testing::Test
{
    juce::int64 nowMs = 1000;
    PolyrhythmClock clock { 120.0, [this] { return nowMs; }, PolyrhythmClock::TimerMode::manual };
    Pattern clocked, stepped;
    std::vector<StepEvent> clockedEvents, steppedEvents;
    int tick = 0;

    void SetUp() override
    {
        for (auto* pattern : { &clocked, &stepped })
            addSixteenths (*pattern);

        const auto recordInto = [this] (std::vector<StepEvent>& events)
        {
            // The tick is read through this when the event arrives, not when the callback is made.
            // The list is held by reference, so it has to be a fixture member that outlives the
            // callback.
            return [this, &events] (const NoteEvent& e) {
                events.push_back ({ tick, e.isNoteOn, e.note.pitch, e.lane, e.dueBeat });
            };
        };

        clocked.setNoteEventCallback (recordInto (clockedEvents));
        stepped.setNoteEventCallback (recordInto (steppedEvents));

        // The beats of a 1 ms step, worked out as the clock works them out.
        clock.onAfterTick = [this] (double beat)
        { stepped.advanceInClockStep (clock.getBpm() / 60000.0 * 1.0, beat, 1.0); };

        // Only this pattern is given to the clock. The other must stay off its lanes, or it would
        // be advanced twice per step.
        clock.assignNodeToLane (&clocked, 0);
        clock.start();
    }

    // The patterns are declared after the clock and so are destroyed before it; stopping it here
    // ends playback while they still exist.
    void TearDown() override { clock.stop(); }

    void runSteps (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // Raised before the callback so that events of both patterns carry the same number.
            // The time moves by 1 ms, matching the step length passed to the hand-stepped pattern.
            ++tick;
            ++nowMs;
            clock.hiResTimerCallback();
        }
    }
};

// The edit receives the position so that it can land just ahead of or behind the playhead.
struct EditCase
{
    const char* name;
    std::function<void (Pattern&, double position)> edit;
};

class PatternEditsBetweenSteps : public ParkedAndSteppedPatterns, public ::testing::WithParamInterface<EditCase>
{
};
} // namespace

TEST_F (ParkedAndSteppedPatterns, LeftOutPatternPlaysTheSameEventsAtTheSameTicks)
{
    // 4000 steps of 0.002 beats make 8 beats, two passes of the loop, so the wrap is compared too.
    runSteps (4000);

    // Two empty lists would be equal, so make sure something played.
    ASSERT_FALSE (steppedEvents.empty());
    EXPECT_EQ (clockedEvents, steppedEvents);
}

TEST_P (PatternEditsBetweenSteps, EditIsHeardAtTheTickOfAPatternSteppedEveryTime)
{
    // Just past a note-on the pattern waits for its note-off: the clock has left it behind.
    runSteps (510);
    // A precondition: at beat 1.02 the note begun at 1.0 is still sounding, and the clock must
    // already have skipped steps. If the positions agreed, the edit would not test catching up.
    ASSERT_NE (clocked.lanes[0].position, stepped.lanes[0].position);

    // Taken from the pattern that is up to date, and before either edit, so that both get the same
    // value.
    const auto position = stepped.lanes[0].position;
    GetParam().edit (clocked, position);
    GetParam().edit (stepped, position);
    // Six more beats run past the loop end, so the effect of an edit on the next pass is compared
    // as well.
    runSteps (3000);

    ASSERT_FALSE (steppedEvents.empty());
    EXPECT_EQ (clockedEvents, steppedEvents);
}

INSTANTIATE_TEST_SUITE_P (ClockParking, PatternEditsBetweenSteps,
                          testing::Values (EditCase { "NoteAddedJustAheadOfThePosition",
                                                      [] (Pattern& p, double position)
                                                      {
                                                          Note note;
                                                          // One and a half steps ahead, so the note falls due
                                                          // in the second step after the edit. A pattern still
                                                          // waiting for its earlier note-off would miss it.
                                                          note.start = position + 0.003;
                                                          note.duration = 0.01;
                                                          note.pitch = 90;
                                                          p.addNote (note);
                                                      } },
                                           EditCase { "LoopEndMovedBeforeThePosition", [] (Pattern& p, double position)
                                                      { p.setLoopEnd (position - 0.1); } },
                                           EditCase { "NoteWrittenIntoTheActiveState",
                                                      [] (Pattern& p, double position)
                                                      {
                                                          Note note;
                                                          note.start = position + 0.001;
                                                          note.duration = 0.5;
                                                          note.pitch = 91;
                                                          // Written straight into the note list, past addNote.
                                                          // The note lands at the end though it starts near
                                                          // beat 1, so sortNotes has to put it in order.
                                                          p.getActiveStateData().notes.push_back (note);
                                                          p.sortNotes();
                                                      } },
                                           EditCase { "LaneSpedUp",
                                                      [] (Pattern& p, double)
                                                      {
                                                          // This is a copy, so the new speed takes effect only
                                                          // when it is handed back.
                                                          auto settings = p.getLaneSettings (0);
                                                          settings.speedRatio = 1.5f;
                                                          p.setLaneSettings (0, settings);
                                                      } },
                                           EditCase { "SecondLaneSwitchedOn",
                                                      [] (Pattern& p, double) { p.switchLane (1, true); } },
                                           EditCase { "LaneStopAtTheNextWholeBeat", [] (Pattern& p, double)
                                                      { p.setLanePendingCommand (0, PatternLane::stopLane); } },
                                           EditCase { "Reset", [] (Pattern& p, double) { p.reset(); } }),
                          [] (const testing::TestParamInfo<EditCase>& info) { return std::string (info.param.name); });
