/*
 * Plays short pattern texts through a live-code node and compares the notes it sends with times
 * and pitches worked out by hand. A text goes in through setCode(), which compiles it at once;
 * advance() then moves the clock and sends note events to a callback, where a small recorder
 * collects them. Most tests use the default cycle of four beats, and many depend on the rule that
 * a new text waits for the next cycle boundary when a pattern is already playing. The rest cover
 * switching and removing states, saving and loading, the limits for very dense texts, and memory
 * allocation while the clock runs.
 */
#include "composition/generators/LiveCode.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace kalvo
{
namespace
{

/** A live-code node whose note output is recorded, and a clock that moves it
    in small steps. */
struct PlayedLiveCode
{
    PlayedLiveCode() { connect(); }

    void connect()
    {
        // The callback holds this, so the recorder must stay where it was built: a copy or a move
        // would leave the node writing to the old object.
        node.setNoteEventCallback ([this] (const NoteEvent& e) { events.push_back (e); });
    }

    /** Advances in steps of at most stepBeats until the position reaches beat. */
    void playTo (double beat, double stepBeats = 0.002)
    {
        for (auto position = reached; position < beat;)
        {
            // The last step is shortened to land on the target: from 3.999 to 4.0 it is 0.001, not
            // 0.002. A note due exactly at the target is therefore not started yet.
            const auto step = std::min (stepBeats, beat - position);
            node.advance (step);
            position += step;
            reached = position;
        }
    }

    std::vector<NoteEvent> noteOns() const
    {
        std::vector<NoteEvent> result;
        for (const auto& e : events)
            if (e.isNoteOn)
                result.push_back (e);
        return result;
    }

    // Start times are in beats on the node's own clock, in the order the notes were sent.
    std::vector<std::pair<double, int>> onsets() const
    {
        std::vector<std::pair<double, int>> result;
        for (const auto& e : noteOns())
            result.push_back ({ e.note.start, e.note.pitch });
        return result;
    }

    LiveCode node;
    std::vector<NoteEvent> events;
    // The recorder's own count of the beats played. The node does not report back to it, so a test
    // that restarts the node or advances it directly has to set this itself.
    double reached = 0.0;
};

using Onsets = std::vector<std::pair<double, int>>;

void expectOnsets (const Onsets& actual, const Onsets& expected, double tolerance = 1e-9)
{
    // Inside a helper, ASSERT_EQ leaves only the helper. The calling test goes on after a wrong
    // count, but the loop below never reads past the shorter list.
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_NEAR (actual[i].first, expected[i].first, tolerance) << "onset " << i;
        EXPECT_EQ (actual[i].second, expected[i].second) << "onset " << i;
    }
}

TEST (LiveCode, ANewNodeHasOneEmptyValidStateAndSendsNothing)
{
    PlayedLiveCode p;
    EXPECT_EQ (p.node.getType(), NodeType::liveCode);
    EXPECT_EQ (p.node.name, "LiveCode");
    EXPECT_EQ (p.node.getNumStates(), 1);
    EXPECT_EQ (p.node.getStateText(), "");
    EXPECT_TRUE (p.node.getActiveStateInfo().valid);
    EXPECT_EQ (p.node.getActiveStateInfo().errorPosition, -1);
    EXPECT_DOUBLE_EQ (p.node.getCycleLength(), 4.0);

    const char* ids[] = { "cycleLength", "transpose", "velocity", "swing" };
    ASSERT_EQ (p.node.parameters.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (p.node.parameters[i].id, ids[i]);

    p.playTo (12.0);
    EXPECT_TRUE (p.events.empty());
}

TEST (LiveCode, AFirstPatternStartsAtOnceAndPlaysAtItsCycleTimes)
{
    PlayedLiveCode p;
    p.playTo (1.5);
    // Nothing is playing yet, so the pattern takes effect at 1.5 instead of waiting for beat 4.
    // Its four steps last a beat each: c4 at 0, e4 and g4 at 1 and 1.5, a rest at 2, c5 at 3. The
    // first note heard is g4.
    p.node.setCode ("c4 [e4 g4] ~ c5");
    EXPECT_EQ (p.node.getActiveStateInfo().eventsPerCycle, 4);

    p.playTo (8.0);
    // The first cycle from where it was set: the notes before 1.5 have passed.
    expectOnsets (p.onsets(), { { 1.5, 79 }, { 3.0, 84 }, { 4.0, 72 }, { 5.0, 76 }, { 5.5, 79 }, { 7.0, 84 } });

    // Index 2 is the c4 at beat 4. Its step is one beat long and the note sounds for 0.9 of it.
    const auto first = p.noteOns()[2];
    EXPECT_NEAR (first.note.duration, 0.9, 1e-6); // the gate is a float
    EXPECT_FLOAT_EQ (first.note.velocity, 0.64f); // 0.8 of the step times the node's 0.8
    EXPECT_EQ (first.note.channel, 1);
    EXPECT_EQ (first.lane, 0);
}

TEST (LiveCode, ANewTextTakesOverExactlyAtTheNextCycleBoundary)
{
    PlayedLiveCode p;
    p.node.setCode ("c d e f");
    p.playTo (2.5);
    // Beat 2.5 is inside the first cycle, so f at beat 3 still comes from the old text. The new
    // one has three steps of 4/3 beats and starts at beat 4.
    p.node.setCode ("g a b");

    // Compiled and shown at once, played from the boundary on.
    EXPECT_EQ (p.node.getStateText(), "g a b");
    EXPECT_EQ (p.node.getActiveStateInfo().eventsPerCycle, 3);

    p.playTo (8.0);
    expectOnsets (p.onsets(), { { 0.0, 60 },
                                { 1.0, 62 },
                                { 2.0, 64 },
                                { 3.0, 65 },
                                { 4.0, 67 },
                                { 4.0 + 4.0 / 3.0, 69 },
                                { 4.0 + 8.0 / 3.0, 71 } });

    // Every note that started also ended, once.
    p.playTo (12.0);
    // Four notes from the old text and three from each of the two cycles after it. The last one
    // starts at 10.67 and lasts 1.2 beats, so it has ended before 12 and nothing is left sounding.
    const auto ons = (int) p.noteOns().size();
    EXPECT_EQ (ons, 10);
    EXPECT_EQ ((int) p.events.size() - ons, ons);
    EXPECT_EQ (p.node.getActivityCount(), 0);
}

TEST (LiveCode, ATextThatFailsKeepsTheOldPatternPlayingAndShowsItsError)
{
    PlayedLiveCode p;
    p.node.setCode ("c d");
    p.playTo (1.0);
    p.node.setCode ("c [d");

    EXPECT_EQ (p.node.getStateText(), "c [d");
    const auto info = p.node.getActiveStateInfo();
    EXPECT_FALSE (info.valid);
    EXPECT_EQ (info.error, "Missing closing bracket");
    // Positions count from 0, so 2 is the bracket that was opened and not the end of the text.
    EXPECT_EQ (info.errorPosition, 2);

    p.playTo (8.0);
    expectOnsets (p.onsets(), { { 0.0, 60 }, { 2.0, 62 }, { 4.0, 60 }, { 6.0, 62 } });
}

TEST (LiveCode, NoteOffsComeAtTheEndOfEachNote)
{
    PlayedLiveCode p;
    // "~0.5" after a note sets its gate: c has a step of two beats and sounds for one.
    p.node.setCode ("c~0.5 d");
    p.playTo (3.5, 0.01);

    std::vector<std::pair<bool, double>> timeline; // note-on or note-off, at the node's position
    for (const auto& e : p.events)
        timeline.push_back ({ e.isNoteOn, e.lanePosition });

    ASSERT_EQ (timeline.size(), 3u); // d is still sounding at 4
    EXPECT_TRUE (timeline[0].first);
    EXPECT_FALSE (timeline[1].first);
    // A note-off is sent in the clock step that reaches it, so it can be late by up to one step of
    // 0.01; the tolerance leaves a little more than that.
    EXPECT_NEAR (timeline[1].second, 1.0, 0.011); // c: half of its two beats
    EXPECT_TRUE (timeline[2].first);
    // d starts at 2 and sounds for 0.9 of two beats, until 3.8, so it is still held when the clock
    // stops at 3.5.
    EXPECT_EQ (p.node.getActivityCount(), 1);
}

TEST (LiveCode, SwitchingStatesDropsAWaitingEditReleasesNotesAndRestartsTheCycle)
{
    PlayedLiveCode p;
    p.node.setCode ("c d");
    const auto second = p.node.addState();
    ASSERT_EQ (second, 1);

    p.playTo (1.0);
    p.node.setCode ("e f"); // waits for the boundary at 4
    // Cleared so that the one event expected below can only come from the switch itself.
    p.events.clear();
    p.node.setActiveState (second);

    // The sounding c was released; the waiting edit is gone.
    ASSERT_EQ (p.events.size(), 1u);
    EXPECT_FALSE (p.events[0].isNoteOn);
    EXPECT_EQ (p.events[0].note.pitch, 60);
    EXPECT_DOUBLE_EQ (p.node.getPlayheadInfo().progress, 0.0);

    p.node.setActiveState (0);
    EXPECT_EQ (p.node.getStateText(), "e f"); // the text stays on its state
    p.events.clear();
    // Activating a state restarts the cycle at 0, and the recorder's count has to restart with it.
    p.reached = 0.0;
    p.playTo (4.0);
    expectOnsets (p.onsets(), { { 0.0, 60 }, { 2.0, 62 } }); // still the old pattern
}

// After a large jump the node does not catch up on every cycle it passed. It plays the last five,
// each note with its true start time, so a long gap costs a bounded amount of work.
TEST (LiveCode, AClockJumpPlaysOnlyTheLastFiveCycleWindows)
{
    PlayedLiveCode p;
    p.node.setParameterValue ("cycleLength", 1.0f);
    p.node.setCode ("c");
    p.node.advance (0.5);
    p.events.clear();

    p.node.advance (20.0); // to 20.5: cycles 16 to 20 are played, 1 to 15 skipped
    expectOnsets (p.onsets(), { { 16.0, 60 }, { 17.0, 60 }, { 18.0, 60 }, { 19.0, 60 }, { 20.0, 60 } });
}

TEST (LiveCode, CycleOneMillionPlaysAtExactCycleTimes)
{
    PlayedLiveCode p;
    p.node.setParameterValue ("cycleLength", 4.0f);
    // Three steps of 4/3 beats. The bracket runs twice within its step, which puts e and g 1/3
    // beat apart, at 4/3, 5/3, 2 and 7/3. The last step alternates by cycle: a in even cycles, b
    // in odd ones, and cycle 1,000,000 is even.
    p.node.setCode ("c [e g]*2 <a b>");
    constexpr double farBeat = 4.0e6; // cycle 1,000,000

    // Jumps to just before the far cycle in one call. The notes sent for the jump are cleared
    // below, and the recorder is told the new position.
    p.node.advance (farBeat - 0.01);
    p.reached = farBeat - 0.01;
    p.events.clear();
    p.playTo (farBeat + 8.0, 0.002);

    expectOnsets (p.onsets(),
                  { { farBeat, 60 },
                    { farBeat + 4.0 / 3.0, 64 },
                    { farBeat + 4.0 / 3.0 + 1.0 / 3.0, 67 },
                    { farBeat + 2.0, 64 },
                    { farBeat + 2.0 + 1.0 / 3.0, 67 },
                    { farBeat + 8.0 / 3.0, 69 },
                    { farBeat + 4.0, 60 },
                    { farBeat + 4.0 + 4.0 / 3.0, 64 },
                    { farBeat + 4.0 + 4.0 / 3.0 + 1.0 / 3.0, 67 },
                    { farBeat + 6.0, 64 },
                    { farBeat + 6.0 + 1.0 / 3.0, 67 },
                    { farBeat + 4.0 + 8.0 / 3.0, 71 } },
                  1e-7); // the rounding of times near 4e6 beats, not drift
}

TEST (LiveCode, SlicesModeRaisesEveryKeyBy48AndKeysStayInRange)
{
    struct Case
    {
        int mode;
        float transpose;
        const char* text;
        std::vector<int> keys;
    };
    // Worked out: in slices mode 100 + 24 + 48 = 172 is held at 127 and 0 + 24 + 48 gives 72. In
    // notes mode 100 - 24 gives 76, and 0 - 24 is held at 0.
    const Case cases[] = {
        { LiveCode::slicesMode, 0.0f, "0 1 2 3 4 5 6 7", { 48, 49, 50, 51, 52, 53, 54, 55 } },
        { LiveCode::slicesMode, 24.0f, "100 0", { 127, 72 } },
        { LiveCode::notesMode, -24.0f, "100 0", { 76, 0 } },
    };

    for (const auto& c : cases)
    {
        PlayedLiveCode p;
        p.node.liveCodeMode = c.mode;
        p.node.setParameterValue ("transpose", c.transpose);
        p.node.setCode (c.text);
        // Stops just short of beat 4, so that the keys come from one cycle only.
        p.playTo (3.99);

        std::vector<int> keys;
        for (const auto& e : p.noteOns())
            keys.push_back (e.note.pitch);
        EXPECT_EQ (keys, c.keys) << c.text;
    }
}

TEST (LiveCode, TheVelocityParameterScalesEachStep)
{
    PlayedLiveCode p;
    p.node.setParameterValue ("velocity", 0.5f);
    p.node.setCode ("c:1.0 d");
    p.playTo (4.0);
    ASSERT_EQ (p.noteOns().size(), 2u);
    EXPECT_FLOAT_EQ (p.noteOns()[0].note.velocity, 0.5f);
    // A step without its own velocity has 0.8, so 0.8 * 0.5 = 0.4. The ":1.0" on c replaces that
    // 0.8 and gives 0.5.
    EXPECT_FLOAT_EQ (p.noteOns()[1].note.velocity, 0.4f);
}

TEST (LiveCode, HighlightsKeepTheFirst256StartsOfACycleWhileEveryNoteIsSent)
{
    PlayedLiveCode p;
    p.node.setCode ("c d e f");
    p.playTo (4.5);
    // Each highlight is the start of a step as a fraction of the cycle, so it does not depend on
    // the cycle length.
    EXPECT_EQ (p.node.takeStepHighlights(), (std::vector<float> { 0.0f, 0.25f, 0.5f, 0.75f }));

    // 64 times 5 makes 320 notes a cycle, one every 0.0125 beats. From 12 to 12.49 that gives the
    // 40 notes numbered 0 to 39, the last at 12.4875.
    p.node.setCode ("c*64*5"); // from the boundary at 8
    p.events.clear();
    p.playTo (12.49, 0.001);
    // d, e, f of the old pattern, 320 in the cycle from 8 and 40 after 12.
    EXPECT_EQ (p.noteOns().size(), 3u + 320u + 40u);
    EXPECT_EQ (p.node.takeStepHighlights().size(), 256u);
}

TEST (LiveCode, ADenseTextPlaysAtMostTheNotesABeatTakesAndSaysSoWhileItDoes)
{
    PlayedLiveCode p;
    // Four nested repeats of 64 multiply to 64^4 notes. The text is still valid: the limit applies
    // when it plays, not when it compiles.
    p.node.setCode ("[[[[a*64]*64]*64]*64]"); // 16,777,216 notes a cycle of four beats
    ASSERT_TRUE (p.node.getActiveStateInfo().valid);

    // 14 beats in clock steps of 1 ms at 120 BPM: 7 seconds of song time.
    p.playTo (14.0);
    std::map<std::int64_t, int> notesPerBeat;

    for (const auto& on : p.noteOns())
        ++notesPerBeat[(std::int64_t) std::floor (on.note.start)];

    ASSERT_EQ (notesPerBeat.size(), 14u);

    for (const auto& [beat, notes] : notesPerBeat)
        EXPECT_EQ (notes, LiveCode::maxNotesPerBeat) << "beat " << beat;

    // Seven seconds at two beats a second are 14 beats, so 512 notes a second means 256 a beat.
    EXPECT_EQ (p.noteOns().size() / 7, 512u); // a second of song time at 120 BPM
    EXPECT_TRUE (p.node.isThinningNotes());
    EXPECT_LE (p.node.getActivityCount(), LiveCode::maxSoundingNotes);

    // Work without notes is bounded too: its beats are thinned.
    PlayedLiveCode rests;
    // The limit also counts steps that produce no note; otherwise a text made of rests could take
    // unlimited time in one clock step.
    rests.node.setCode ("[[[[~ ~]*64]*64]*64]*64");
    rests.playTo (2.0);
    EXPECT_TRUE (rests.noteOns().empty());
    EXPECT_TRUE (rests.node.isThinningNotes());

    // A text a musician writes plays whole, and the warning goes once a beat has.
    p.node.setCode ("c4 e4 g4 [b4 c5]"); // from the cycle boundary at beat 16
    p.events.clear();
    p.playTo (24.0);
    // The new text waits from 14 to the boundary at 16, so two more full beats of the dense one
    // come first. Then two cycles of five notes follow.
    EXPECT_EQ (p.noteOns().size(), 2u * LiveCode::maxNotesPerBeat + 10u);
    EXPECT_FALSE (p.node.isThinningNotes());
}

TEST (LiveCode, LongNotesStartedBeatAfterBeatSoundNoMoreAtOnceThanTheNodeCanEnd)
{
    // Five layers of 256 notes over 64 cycles, layer j beginning at cycle j and lasting to the end.
    const auto chord = "[" + juce::String::repeatedString ("c,", 255) + "c]";
    juce::StringArray layers;

    for (int j = 1; j <= 5; ++j)
        layers.add ("[~@" + juce::String (j) + " " + chord + "@" + juce::String (64 - j) + "]");

    PlayedLiveCode p;
    p.node.setCode ("[" + layers.joinIntoString (",") + "]/64");
    ASSERT_TRUE (p.node.getActiveStateInfo().valid) << p.node.getActiveStateInfo().error;
    p.playTo (20.5); // the fifth layer began at beat 20: all five would sound

    // The five chords ask for 5 * 256 = 1280 notes at once. Those over the limit are never
    // started, so they send neither a note-on nor a note-off.
    EXPECT_EQ (p.node.getActivityCount(), LiveCode::maxSoundingNotes);
    EXPECT_TRUE (p.node.isThinningNotes());

    // Every note that began gets its note-off.
    p.node.reset();
    size_t ons = 0, offs = 0;
    for (const auto& e : p.events)
        ++(e.isNoteOn ? ons : offs);
    EXPECT_EQ (ons, (size_t) LiveCode::maxSoundingNotes);
    EXPECT_EQ (offs, ons);
}

TEST (LiveCode, StateCountsStayBetweenOneAndSixteen)
{
    LiveCode node;

    for (int i = 1; i < 16; ++i)
        EXPECT_EQ (node.addState(), i);

    EXPECT_EQ (node.addState(), -1);
    EXPECT_EQ (node.duplicateState (0), -1);

    // Twenty removals on sixteen states: the first fifteen leave one, and the other five do
    // nothing.
    for (int i = 0; i < 20; ++i)
        node.removeState (0);

    EXPECT_EQ (node.getNumStates(), 1);
}

TEST (LiveCode, RemovingAStateBeforeTheActiveOneKeepsTheSameStateActive)
{
    PlayedLiveCode p;
    p.node.setCode ("c");
    p.node.addState();
    p.node.addState();
    p.node.setActiveState (2);
    p.node.setCode ("e");
    p.playTo (4.0);

    // The active state moves from index 2 to 1 and its text moves with it.
    p.node.removeState (0);
    EXPECT_EQ (p.node.getActiveState(), 1);
    EXPECT_EQ (p.node.getStateText(), "e");

    // The edit waiting for a removed state does not reach the state that follows it.
    p.node.addState();
    p.node.setCode ("g");
    // "g" was still waiting for the boundary when its state went. The empty state added after it
    // moves into index 1 and becomes active, so a waiting edit tied to the index alone would end
    // up there.
    p.node.removeState (1);
    EXPECT_EQ (p.node.getNumStates(), 2);
    EXPECT_EQ (p.node.getActiveState(), 1);
    EXPECT_EQ (p.node.getStateText(), "");
    p.events.clear();
    // Eight more beats are two whole cycles, enough to cross a boundary at which "g" could still
    // have started.
    p.playTo (12.0);
    EXPECT_TRUE (p.noteOns().empty());
}

TEST (LiveCode, DuplicatedStatesShareTheirCompiledPattern)
{
    PlayedLiveCode p;
    p.node.setCode ("c e");
    p.playTo (0.1);
    // duplicateState() returns the index of the copy without activating it. The copy then plays
    // although setCode() was never called for it.
    p.node.setActiveState (p.node.duplicateState (0));
    EXPECT_EQ (p.node.getStateText(), "c e");
    p.events.clear();
    p.reached = 0.0;
    p.playTo (4.0);
    expectOnsets (p.onsets(), { { 0.0, 60 }, { 2.0, 64 } });
}

TEST (LiveCode, SavedTextsComeBackCompiled)
{
    LiveCode original;
    original.setCode ("c e");
    original.setActiveState (original.addState());
    original.setCode ("g [a");
    original.liveCodeMode = LiveCode::slicesMode;

    const auto tree = original.saveState();
    EXPECT_EQ (tree.getProperty ("nodeType").toString(), "LiveCode");
    const auto statesTree = tree.getChildWithName ("States");
    EXPECT_EQ ((int) statesTree.getProperty ("numStates"), 2);
    EXPECT_EQ ((int) statesTree.getProperty ("activeState"), 1);
    // The text is saved as written even though it does not compile, so unfinished work is not
    // lost.
    EXPECT_EQ (statesTree.getChild (1).getProperty ("text").toString(), "g [a");

    auto loaded = createFromState (tree);
    auto* copy = dynamic_cast<LiveCode*> (loaded.get());
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->liveCodeMode.load(), LiveCode::slicesMode);
    EXPECT_EQ (copy->getActiveState(), 1);
    EXPECT_EQ (copy->getActiveStateInfo().error, "Missing closing bracket");

    // A text that fails on load is silent; a good one plays at once.
    std::vector<NoteEvent> events;
    copy->setNoteEventCallback ([&] (const NoteEvent& e) { events.push_back (e); });
    copy->advance (4.0);
    // A failing text normally leaves the earlier pattern playing, but a node just loaded has none
    // for this state.
    EXPECT_TRUE (events.empty());

    copy->setActiveState (0);
    EXPECT_EQ (copy->getActiveStateInfo().eventsPerCycle, 2);
    // Activating state 0 restarted the cycle, so a tiny step is enough to reach c at its start.
    copy->advance (0.01);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].note.pitch, 60 + LiveCode::slicesKeyOffset);
}

TEST (LiveCode, LoadingClampsTheStateCountAndTheActiveState)
{
    auto tree = LiveCode().saveState();
    auto statesTree = tree.getChildWithName ("States");
    statesTree.setProperty ("numStates", 20, nullptr);
    statesTree.setProperty ("activeState", 30, nullptr);
    tree.setProperty ("liveCodeMode", 7, nullptr);

    LiveCode node;
    node.loadState (tree);
    // The active index is limited by the corrected count: 20 states become 16, and index 30 then
    // becomes 15, the last of them.
    EXPECT_EQ (node.getNumStates(), 16);
    EXPECT_EQ (node.getActiveState(), 15);
    EXPECT_EQ (node.liveCodeMode.load(), LiveCode::slicesMode);
}

TEST (LiveCode, ClockStepsOfABusyPatternAllocateNothingOnceItHasPlayedACycle)
{
    using test::AllocationCounter;

    const char* const texts[] = {
        "c3 [e3 g3]*2 <a3 b3>, c2(3,8)",
        "a*<2 3> b(<3 5>,8,<0 2>) {c d e}%<4 5> [f g]@<1 3> a",
        "rev \"[c d e f]*2\" struct \"1 0 1 1\" \"g a b c\"",
        "degrade \"a*16\" every 2 (fast 2) \"c [d e]\" sometimesBy 0.5 (rev) \"f g\"",
        "[[[[a*64]*64]*64]*64]", // far more than a beat plays
    };

    for (const auto* text : texts)
    {
        LiveCode node;
        long long notes = 0;
        // The callback only counts. Storing the events in a vector would allocate and be counted
        // against the node.
        node.setNoteEventCallback ([&notes] (const NoteEvent& e) { notes += e.isNoteOn ? 1 : 0; });
        node.setCode (text);

        // 4000 steps of 0.002 are 8 beats. Allocations during this part are not counted, so
        // buffers may still grow here.
        for (int i = 0; i < 4000; ++i) // two cycles to warm up
            node.advance (0.002);

        AllocationCounter::reset();
        AllocationCounter::setCountingOnThisThread (true);
        AllocationCounter::arm (true);

        for (int i = 0; i < 8000; ++i) // four cycles of 1 ms steps at 120 BPM
            node.advance (0.002);

        // Counting stops before the checks, because a failing check builds its message on the
        // heap.
        AllocationCounter::arm (false);
        AllocationCounter::setCountingOnThisThread (false);

        EXPECT_EQ (AllocationCounter::getAllocations(), 0) << text;
        // Without this check a pattern that played nothing would pass the allocation test.
        EXPECT_GT (notes, 0) << text;
    }
}

TEST (LiveCode, EachCycleBoundaryEndsALoopAndResetStartsOver)
{
    PlayedLiveCode p;
    int loops = 0;
    p.node.onLoopEnd = [&] { ++loops; };
    p.node.setCode ("c");
    // The boundaries at 4, 8 and 12 have been crossed; starting at 0 does not count as the end of
    // a loop.
    p.playTo (12.5);
    EXPECT_EQ (loops, 3);

    p.node.reset();
    // The c that began at 12 would sound until 15.6, so it is reset() that ended it.
    EXPECT_EQ (p.node.getActivityCount(), 0);
    EXPECT_DOUBLE_EQ (p.node.getPlayheadInfo().progress, 0.0);
    EXPECT_TRUE (p.node.takeStepHighlights().empty());
}

} // namespace
} // namespace kalvo
