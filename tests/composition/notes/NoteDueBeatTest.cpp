/*
 * Checks that notes carry the exact beat they are due at, however coarsely time advances, from the
 * sources through the transformers to a track's live queue or the song queue. A hand-moved clock
 * drives the patterns and PluginNode, while SteppedTransformer feeds transformers fixed steps
 * without a clock. Callbacks record what is emitted, and due beats are compared with values worked
 * out from the musical input. The last test also checks that delivery allocates nothing once
 * running.
 */
#include "PluginNodeTestHelpers.h"
#include "TestNode.h"
#include "support/AllocationCounter.h"

#include "composition/transformers/Arpeggiator.h"
#include "composition/transformers/Humanize.h"
#include "composition/generators/LiveCode.h"
#include "composition/transformers/NoteDelay.h"
#include "composition/patterns/Pattern.h"
#include "composition/clock/PolyrhythmClock.h"
#include "composition/patterns/Rhythm.h"
#include "composition/transformers/Strum.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

// In beats; it absorbs the rounding left by summing many small steps.
constexpr double tolerance = 1.0e-9;

void expectBeats (const std::vector<double>& actual, const std::vector<double>& expected)
{
    // A failed ASSERT leaves only this helper, not the calling test, but it does keep the loop
    // from reading past the shorter vector.
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "event " << i;
}

/** A clock on a hand-moved millisecond counter. */
struct ManualClock
{
    juce::int64 nowMs = 1000;
    // The time source captures this, so a ManualClock must stay where it was built; a copy's clock
    // would still read the old counter.
    PolyrhythmClock clock { 120.0, [this] { return nowMs; }, PolyrhythmClock::TimerMode::manual };

    /** Moves time on in callbacks of the given lengths, over and over, for totalMs. */
    void run (const std::vector<int>& callbackMs, int totalMs)
    {
        for (size_t i = 0; totalMs > 0; ++i)
        {
            // The last callback is shortened so that exactly totalMs pass: { 3, 5 } over 300 ends
            // with a callback of 1 ms.
            const auto ms = std::min (callbackMs[i % callbackMs.size()], totalMs);
            // Time moves before the callback, which would otherwise find no time elapsed.
            nowMs += ms;
            totalMs -= ms;
            clock.hiResTimerCallback();
        }
    }
};

struct Recorded
{
    NoteEvent event;
    double dueMs; // the clock's time line at the event's due beat, read inside the step
};

std::unique_ptr<Pattern> makePattern (const std::vector<double>& starts, double loopBeats, double duration)
{
    auto pattern = std::make_unique<Pattern>();
    pattern->clearNotes();
    pattern->getActiveStateData().length = loopBeats;

    for (auto start : starts)
    {
        Note note;
        note.start = start;
        note.duration = duration;
        // The pitch encodes the start in tenths of a beat, 0.3 as 63 and 1.7 as 77, so a test can
        // recover the start from an event. Finer starts are truncated: 0.25 gives 62.
        note.pitch = 60 + (int) (start * 10.0);
        pattern->addNote (note);
    }

    return pattern;
}

//==============================================================================
struct StepCase
{
    const char* name;
    // Repeated in order until the run's time is used up.
    std::vector<int> callbackMs;
    // Lane beats per master beat, as a fraction: 3 and 2 make the lane run one and a half times as
    // fast.
    int laneNum, laneDen;
};

class NoteDueBeatSteps : public ::testing::TestWithParam<StepCase>
{
};

TEST_P (NoteDueBeatSteps, PatternNotesAreDueAtTheirOwnBeatsHowEverTheClockSteps)
{
    const auto& param = GetParam();
    ManualClock c;
    // With a duration of 0.2 every note ends inside the 2-beat loop, so each note-off arrives
    // before its pitch sounds again. The loop counting below relies on that.
    const std::vector<double> starts { 0.0, 0.3, 1.7 };
    constexpr double loopBeats = 2.0, duration = 0.2;
    auto pattern = makePattern (starts, loopBeats, duration);

    std::vector<Recorded> recorded;
    pattern->setNoteEventCallback (
        [&] (const NoteEvent& e) {
            // The time is asked for inside the callback, while the clock is still in the step that
            // sent the event.
            recorded.push_back ({ e, c.clock.getMillisecondsAtBeat (e.dueBeat) });
        });

    const auto lane =
        param.laneNum == 1 && param.laneDen == 1 ? 0 : c.clock.addLane ("Ratio", param.laneNum, param.laneDen, 0.0);
    c.clock.assignNodeToLane (pattern.get(), lane);
    const auto startMs = (double) c.nowMs;
    c.clock.start();
    c.run (param.callbackMs, 3000); // six beats, three of the pattern's loops or more

    // Lane beats are master beats times the ratio; 500 ms to the master beat at 120 BPM.
    const auto ratio = (double) param.laneNum / (double) param.laneDen;
    std::map<int, int> onsOfPitch;
    int noteOns = 0;

    for (const auto& r : recorded)
    {
        ASSERT_TRUE (r.event.hasDueBeat());
        const auto start = (r.event.note.pitch - 60) / 10.0;
        // A note-on takes the count of earlier ons of its pitch as its loop number; a note-off
        // belongs to the latest on, hence the minus one. The second on of pitch 63 gives loop 1
        // and lane beat 2.3, which at 3:2 is master beat 1.5333.
        const auto loop = r.event.isNoteOn ? onsOfPitch[r.event.note.pitch]++ : onsOfPitch[r.event.note.pitch] - 1;
        const auto laneBeat = loop * loopBeats + start + (r.event.isNoteOn ? 0.0 : duration);

        EXPECT_NEAR (r.event.dueBeat, laneBeat / ratio, tolerance) << (r.event.isNoteOn ? "on " : "off ") << start;
        EXPECT_NEAR (r.dueMs, startMs + r.event.dueBeat * 500.0, 1.0e-6);
        noteOns += r.event.isNoteOn ? 1 : 0;
    }

    // Without this the loop above would pass on an empty recording.
    EXPECT_GE (noteOns, 4);
}

// A 100 ms callback spans 0.2 beats at 120 BPM, so a due beat rounded to the callback's end would
// miss by far more than the tolerance.
INSTANTIATE_TEST_SUITE_P (
    CallbacksAndLanes, NoteDueBeatSteps,
    ::testing::Values (StepCase { "OneMs", { 1 }, 1, 1 }, StepCase { "UnevenCallbacks", { 3, 1, 7, 2, 8 }, 1, 1 },
                       StepCase { "CaughtUpInEightMsSteps", { 100 }, 1, 1 },
                       StepCase { "TripletLane", { 3, 1, 7 }, 3, 2 }, StepCase { "HalfSpeedLane", { 5 }, 1, 2 }),
    [] (const ::testing::TestParamInfo<StepCase>& info) { return std::string (info.param.name); });

TEST (NoteDueBeat, RhythmHitsAreDueAtTheirBeatAndEndAQuarterBeatLater)
{
    ManualClock c;
    Rhythm rhythm;
    rhythm.setHit (0, 0.3, 1.0f);
    rhythm.setHit (1, 2.9, 1.0f);

    std::vector<NoteEvent> events;
    rhythm.setNoteEventCallback ([&] (const NoteEvent& e) { events.push_back (e); });
    c.clock.assignNodeToLane (&rhythm, 0);
    c.clock.start();
    c.run ({ 3, 7 }, 2000); // one 4-beat loop

    // Two hits, each with its note-on and note-off; the next loop's first hit at 4.3 lies beyond
    // the run.
    ASSERT_EQ (events.size(), 4u);
    EXPECT_NEAR (events[0].dueBeat, 0.3, tolerance);
    EXPECT_NEAR (events[1].dueBeat, 0.3 + Rhythm::hitDurationBeats, tolerance);
    EXPECT_NEAR (events[2].dueBeat, 2.9, tolerance);
    EXPECT_NEAR (events[3].dueBeat, 2.9 + Rhythm::hitDurationBeats, tolerance);
}

TEST (NoteDueBeat, LiveCodeNotesAreDueWhereTheirPatternPlacesThem)
{
    ManualClock c;
    LiveCode node;
    node.setCode ("c d e f"); // one note a beat over the 4-beat cycle

    std::vector<NoteEvent> events;
    node.setNoteEventCallback ([&] (const NoteEvent& e) { events.push_back (e); });
    c.clock.assignNodeToLane (&node, 0);
    c.clock.start();
    // 2100 ms are 4.2 beats: the fifth note has started at beat 4 but not ended, which is why five
    // ons meet four offs below.
    c.run ({ 3, 7, 2 }, 2100); // into the second cycle

    std::vector<double> ons, offs, expectedOffs;

    for (const auto& e : events)
    {
        (e.isNoteOn ? ons : offs).push_back (e.dueBeat);

        // The notes start on whole beats and end before the next one, so the floor of a note-off's
        // beat is its note's start.
        if (! e.isNoteOn)
            expectedOffs.push_back (std::floor (e.dueBeat) + e.note.duration); // its note's end
    }

    expectBeats (ons, { 0.0, 1.0, 2.0, 3.0, 4.0 });
    ASSERT_EQ (offs.size(), 4u);
    expectBeats (offs, expectedOffs);
}

//==============================================================================
/** A transformer driven as the clock drives it, in steps of 0.01 beats, with what it
    emits and the end of the step it left in. */
struct SteppedTransformer
{
    // The callback captures this and the transformer is held by reference, so this object must not
    // move and the transformer must outlive it.
    explicit SteppedTransformer (Transformer& t) : transformer (t)
    {
        transformer.setNoteEventCallback ([this] (const NoteEvent& e) { emitted.push_back ({ e, stepEnd }); });
    }

    void advanceTo (double beat)
    {
        // The tolerance keeps rounding in stepEnd from dropping the last step. A beat already
        // reached does nothing.
        while (stepEnd + stepBeats <= beat + tolerance)
        {
            // Raised before the call, so events emitted during the step are stored with that
            // step's end.
            stepEnd += stepBeats;
            transformer.advanceInClockStep (stepBeats, stepEnd, 1.0);
        }
    }

    // Whatever the transformer emits at once is stored with the end of the last step taken.
    void receive (int pitch, bool isNoteOn, double dueBeat)
    {
        NoteEvent e;
        e.note.pitch = pitch;
        e.note.velocity = 0.8f;
        e.note.channel = 1;
        e.isNoteOn = isNoteOn;
        e.dueBeat = dueBeat;
        transformer.receiveNoteEvent (e);
    }

    // Beats come back in the order they were emitted, not sorted, so comparisons also check the
    // order.
    std::vector<double> dueBeats (bool noteOns) const
    {
        std::vector<double> beats;

        for (const auto& [e, leftAt] : emitted)
            if (e.isNoteOn == noteOns)
                beats.push_back (e.dueBeat);

        return beats;
    }

    /** Every event left in the step it fell due in (or at once, when it arrived late). */
    void expectEachLeftWhenDue() const
    {
        for (const auto& [e, leftAt] : emitted)
        {
            EXPECT_LE (e.dueBeat, leftAt + tolerance);
            // The step covers the beats after its start up to its end: an event leaving at 0.51
            // must be due after 0.50.
            EXPECT_GT (e.dueBeat, leftAt - stepBeats - tolerance) << "left a step late: due " << e.dueBeat;
        }
    }

    static constexpr double stepBeats = 0.01;
    Transformer& transformer;
    double stepEnd = 0.0;
    std::vector<std::pair<NoteEvent, double>> emitted;
};

TEST (NoteDueBeat, NoteDelayEchoesAreDueOneDelayApart)
{
    NoteDelay delay;
    delay.setDelay (0.25);
    delay.setRepeats (2);
    delay.setFeedback (1.0f);
    SteppedTransformer t (delay);

    t.advanceTo (0.51); // the source sends a note in the step it falls due in
    // 0.5034 lies off the 0.01 grid, so echoes snapped to step ends would show.
    t.receive (60, true, 0.5034);
    t.advanceTo (0.6);
    t.receive (60, false, 0.6);
    t.advanceTo (2.0);

    expectBeats (t.dueBeats (true), { 0.5034, 0.7534, 1.0034 });
    // Note-offs repeat at the same spacing as note-ons, so each echo keeps the source's length of
    // 0.0966 beats.
    expectBeats (t.dueBeats (false), { 0.6, 0.85, 1.1 });
    t.expectEachLeftWhenDue();
}

TEST (NoteDueBeat, StrumSpreadsAChordFromItsBeat)
{
    Strum strum;
    strum.setSpread (0.125); // the parameter holds a float: a spread it keeps exactly
    SteppedTransformer t (strum);

    t.advanceTo (1.0);
    // The chord arrives out of pitch order, so the result shows that the strum sorts it.
    for (int pitch : { 67, 60, 64 })
        t.receive (pitch, true, 0.995);
    t.advanceTo (2.0);

    // The spread counts from the chord's own beat, not from the step's end at 1.0: 0.995 + 0.125 =
    // 1.12, then 1.245.
    expectBeats (t.dueBeats (true), { 0.995, 1.12, 1.245 });
    EXPECT_EQ (t.emitted[0].first.note.pitch, 60); // upwards
}

TEST (NoteDueBeat, HumanizeMovesNoteOnAndNoteOffByTheSameDelay)
{
    Humanize humanize;
    humanize.setTimingAmount (1.0f);
    // A fixed seed makes the random delay repeatable.
    humanize.setRandomSeed (7);
    SteppedTransformer t (humanize);

    t.receive (60, true, 0.0);
    t.advanceTo (0.5);
    t.receive (60, false, 0.5);
    t.advanceTo (1.0);

    ASSERT_EQ (t.emitted.size(), 2u);
    // The delay is read from the emitted note, so the test depends on no particular random number.
    const auto delay = t.emitted[0].first.note.timingOffset;
    // With a delay of zero the checks below would pass even if nothing had moved.
    EXPECT_GT (delay, 0.0);
    EXPECT_NEAR (t.emitted[0].first.dueBeat, delay, tolerance);
    EXPECT_NEAR (t.emitted[1].first.dueBeat, 0.5 + delay, tolerance);
    t.expectEachLeftWhenDue();
}

TEST (NoteDueBeat, ArpeggiatorStepsAreDueOnItsRateGrid)
{
    Arpeggiator arp;
    arp.setRate (0.25);
    arp.setGateLength (0.5f);
    SteppedTransformer t (arp);

    t.receive (60, true, 0.0);
    t.receive (64, true, 0.0);
    t.advanceTo (1.0);

    expectBeats (t.dueBeats (true), { 0.25, 0.5, 0.75, 1.0 });
    // The gate is half of the 0.25 rate, so each off comes 0.125 after its on. The note started at
    // 1.0 would end at 1.125, after the run.
    expectBeats (t.dueBeats (false), { 0.375, 0.625, 0.875 });
    t.expectEachLeftWhenDue();
}

TEST (NoteDueBeat, ResetSendsHeldNoteOffsAtOnce)
{
    NoteDelay delay;
    delay.setDelay (1.0);
    delay.setRepeats (1);
    SteppedTransformer t (delay);

    t.receive (60, true, 0.0);
    t.receive (60, false, 0.1);
    // Stops short of beat 1.0, where the one-beat echo would fall due.
    t.advanceTo (0.5);
    delay.reset();

    ASSERT_FALSE (t.emitted.empty());
    EXPECT_FALSE (t.emitted.back().first.isNoteOn);
    // The note-off received above had a due beat, so one without it comes from the reset and is
    // meant for immediate sending.
    EXPECT_FALSE (t.emitted.back().first.hasDueBeat());
}

//==============================================================================
TEST (NoteDueBeat, ClockAdvancedAlongATempoMapTakesEachStepsTempo)
{
    ManualClock c;
    test::TestNode node;
    std::vector<std::pair<double, double>> steps; // (beats, seconds)
    node.onAdvance = [&] (double beats) { steps.emplace_back (beats, 0.0); };
    double seconds = 0.0;
    // Sums the length of each step as the clock reports it, to compare with the map's total.
    c.clock.onTick = [&] (double, double stepSeconds) { seconds += stepSeconds; };
    c.clock.assignNodeToLane (&node, 0);

    engine::TempoSequence::Map tempo;
    // Each section gives its start beat, start second and tempo. Two beats at 120 BPM take one
    // second, so the second section starts at 1.0.
    tempo.sections = { { 0.0, 0.0, 120.0 }, { 2.0, 1.0, 60.0 } };

    c.clock.start();
    // The map alone drives the clock here; the manual millisecond counter stays put.
    c.clock.advanceTo (4.0, tempo);

    EXPECT_NEAR (c.clock.getPosition(), 4.0, tolerance);
    // One second for the first two beats and two seconds for the next two at 60 BPM.
    EXPECT_NEAR (seconds, 3.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (c.clock.getBpm(), 60.0);

    // Steps of at most a millisecond, none across the change.
    double beat = 0.0;

    for (const auto& [beats, unused] : steps)
    {
        // One millisecond is 0.002 beats at 120 BPM and 0.001 at 60.
        EXPECT_LE (beats, (beat < 2.0 ? 120.0 : 60.0) / 60000.0 + tolerance);
        EXPECT_FALSE (beat < 2.0 - tolerance && beat + beats > 2.0 + tolerance) << "across the change at " << beat;
        beat += beats;
    }

    // One second up to beat 2 and one more to beat 3, counted from the map's zero rather than from
    // the manual counter's 1000.
    EXPECT_NEAR (c.clock.getMillisecondsAtBeat (3.0), 2000.0, 1.0e-6); // on the map's time line
}

//==============================================================================
struct LiveDelivery
{
    LiveDelivery()
    {
        node.setTrack (track);
        node.setTimingClock (&clock.clock);
        pattern = makePattern ({ 0.0, 0.25, 0.5, 0.75 }, 1.0, 0.1);
        // The pattern's events go straight into the node, inside the clock step that emits them.
        pattern->setNoteEventCallback ([this] (const NoteEvent& e) { node.receiveNoteEvent (e); });
        clock.clock.assignNodeToLane (pattern.get(), 0);
    }

    /** Takes what reached the track, as the audio thread would. */
    std::vector<engine::LiveMidiQueue::Entry> drain()
    {
        std::vector<engine::LiveMidiQueue::Entry> entries;
        // Reserved up front so that the callback never grows the vector; entries beyond the
        // capacity are left out of the result.
        entries.reserve (engine::LiveMidiQueue::maxHeld);
        auto& queue = track->getPlaybackState().liveMidi;
        queue.collect();
        queue.takeDue (
            [&] (const engine::LiveMidiQueue::Entry& e)
            {
                if (entries.size() < entries.capacity())
                    entries.push_back (e);

                return true;
            });
        return entries;
    }

    // Member order matters: each is built from those above it, and destruction runs in reverse, so
    // the pattern and node go before the clock, edit and engine they refer to.
    std::unique_ptr<engine::Engine> engine = engine::test::makeTestEngine();
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (*engine);
    engine::AudioTrack* track = edit->insertNewAudioTrack();
    ManualClock clock;
    PluginNode node;
    std::unique_ptr<Pattern> pattern;
};

TEST (NoteDueBeat, PluginNodeSendsTheBeatAndItsTimeOnTheClockIntoTheTrack)
{
    LiveDelivery d;
    const auto startMs = (double) d.clock.nowMs;
    d.clock.clock.start();
    d.clock.run ({ 3, 5 }, 300); // past the second note

    const auto entries = d.drain();
    ASSERT_GE (entries.size(), 3u); // two note-ons and the first note-off
    const double expectedBeats[] = { 0.0, 0.1, 0.25 };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (entries[i].due.editBeat, expectedBeats[i], tolerance);
        // At 120 BPM the note at beat 0.25 is due 125 ms after the start.
        EXPECT_NEAR (entries[i].due.deviceMs, startMs + expectedBeats[i] * 500.0, 1.0e-6);
    }

    // Outside a step a message is due now: on the device clock, at the clock's beat offline.
    d.node.sendMidiMessage (juce::MidiMessage::controllerEvent (1, 7, 100));
    // The earlier drain took the pattern's notes, so this one holds just the controller message.
    const auto now = d.drain();
    ASSERT_EQ (now.size(), 1u);
    // The device clock keeps running between the send and this check, hence the wide margin.
    EXPECT_NEAR (now[0].due.deviceMs, d.engine->getDeviceManager().getDeviceClock().nowMs(), 50.0);
    EXPECT_DOUBLE_EQ (now[0].due.editBeat, d.clock.clock.getPosition());
}

TEST (NoteDueBeat, SongQueueMessagesCarryTheDueBeat)
{
    LiveDelivery d;
    auto queue = std::make_shared<SongMidiInputQueue>();
    // The song position is fixed at 99.0, far from any due beat here, so using it instead of the
    // note's beat would fail the checks.
    d.node.clearTrackBinding (queue, [] { return 99.0; });
    d.clock.clock.start();
    d.clock.run ({ 4 }, 200);

    const auto* cell = queue->take();
    ASSERT_NE (cell, nullptr);
    EXPECT_NEAR (cell->beat, 0.0, tolerance);
    // The cell is read before it is released, and the pointer is replaced by the next take.
    queue->releaseTaken();
    ASSERT_NE ((cell = queue->take()), nullptr);
    EXPECT_NEAR (cell->beat, 0.1, tolerance); // the note-off, at its own beat rather than the song's
}

TEST (NoteDueBeat, ClockStepsDeliveringNotesIntoATrackAllocateNothing)
{
    using test::AllocationCounter;

    LiveDelivery d;
    // Built once before counting starts, because creating the vector allocates.
    const std::vector<int> callbacks { 1, 3 };
    d.clock.clock.start();
    // Allocations made by this first run and by drain's own vector fall outside the count.
    d.clock.run (callbacks, 100);
    d.drain();

    AllocationCounter::reset();
    AllocationCounter::setCountingOnThisThread (true);
    AllocationCounter::arm (true);

    for (int i = 0; i < 20; ++i)
    {
        d.clock.run (callbacks, 100);
        // Empties the queue between runs without drain, whose result vector would be counted.
        d.track->getPlaybackState().liveMidi.discardAll();
    }

    // Counting ends before the checks, so nothing they allocate can affect the result.
    AllocationCounter::arm (false);
    AllocationCounter::setCountingOnThisThread (false);

    // Twenty runs of 100 ms cover four beats with four notes each; this shows the node was active,
    // as zero allocations would mean little if no notes had flowed.
    EXPECT_GT (d.node.getActivityCount(), 10);
    EXPECT_EQ (AllocationCounter::getAllocations(), 0);
    EXPECT_EQ (AllocationCounter::getFrees(), 0);
}

} // namespace
} // namespace kalvo
