/*
 * Checks Pattern from the outside: notes are added or recorded, states and lanes edited, and the
 * result read back directly or after saving and loading. Each test builds its own nodes, so none
 * depends on the order of the tests. A pattern holds live lane settings beside a stored copy for
 * each state, and several tests check when one is written to the other. The typed suite at the end
 * runs the same loop checks on Pattern and Rhythm.
 */
#include "composition/nodes/NodeFactory.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// Sets start and pitch alone. The other fields keep the defaults of Note, so the pitch is what
// tells notes apart in the checks.
Note noteAt (double start, int pitch = 60)
{
    Note n;
    n.start = start;
    n.pitch = pitch;
    return n;
}
}

TEST (Pattern, StartsWithOneDefaultStateAndItsParameters)
{
    Pattern p;
    EXPECT_EQ (p.getType(), 0);
    EXPECT_EQ (p.name, "Pattern");
    EXPECT_EQ (p.getNumStates(), 1);
    EXPECT_TRUE (p.lanes[0].settings.enabled);
    EXPECT_FALSE (p.lanes[1].settings.enabled);
    ASSERT_EQ (p.parameters.size(), 3u);
    EXPECT_EQ (p.parameters[0].id, "transpose");
    EXPECT_EQ (p.parameters[1].id, "velocityScale");
    EXPECT_EQ (p.parameters[2].id, "swing");
    // With no loop end set, the effective end is the length of the state, 4 beats by default.
    EXPECT_DOUBLE_EQ (p.getEffectiveLoopEnd(), 4.0);
}

TEST (Pattern, RecordNoteWrapsAndClamps)
{
    struct Case
    {
        int pitch;
        double start;
        double length;
        double expectedStart;
        double expectedDuration;
        int expectedPitch;
    };
    // On 4 beats a start of 9.5 wraps to 9.5 - 2 * 4 = 1.5, and -0.5 wraps up to 3.5. A length of
    // 0.01 is raised to the minimum of 0.0625, and pitch 200 is limited to 127.
    const Case cases[] = {
        { 60, 9.5, 1.0, 1.5, 1.0, 60 },
        { 60, -0.5, 1.0, 3.5, 1.0, 60 },
        { 60, 1.0, 0.01, 1.0, 0.0625, 60 },
        { 200, 0.0, 1.0, 0.0, 1.0, 127 },
    };

    for (const auto& c : cases)
    {
        Pattern p;
        // The velocity of 1.5 is above the range on purpose and must be stored as 1.0.
        p.recordNote (c.pitch, 1.5f, c.start, c.length);
        const auto& n = p.getActiveStateData().notes.at (0);
        EXPECT_DOUBLE_EQ (n.start, c.expectedStart);
        EXPECT_DOUBLE_EQ (n.duration, c.expectedDuration);
        EXPECT_EQ (n.pitch, c.expectedPitch);
        EXPECT_FLOAT_EQ (n.velocity, 1.0f);
        EXPECT_EQ (n.channel, 1);
    }
}

TEST (Pattern, NotesStaySortedAndRemoveIgnoresBadIndexes)
{
    Pattern p;
    p.addNote (noteAt (2.0, 62));
    p.addNote (noteAt (1.0, 61));
    p.addNote (noteAt (3.0, 63));
    // Refers to the vector and not to a note in it, so it stays usable while notes are erased
    // below.
    auto& notes = p.getActiveStateData().notes;
    EXPECT_EQ (notes[0].pitch, 61);

    // Index 3 is one past the last of three notes and must change nothing. Removing index 0 then
    // drops pitch 61 and moves 62 to the front.
    p.removeNote (3);
    EXPECT_EQ (notes.size(), 3u);
    p.removeNote (0);
    EXPECT_EQ (notes[0].pitch, 62);
}

TEST (Pattern, StateOperationsKeepTheirLimits)
{
    Pattern p;
    // The last remaining state cannot be removed, so there is always an active one.
    p.removeState (0);
    EXPECT_EQ (p.getNumStates(), 1);

    // addState returns the index of the new state. Fifteen calls on top of the first state reach
    // the limit of 16, after which adding and duplicating both return -1.
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ (p.addState(), i);

    EXPECT_EQ (p.addState(), -1);
    EXPECT_EQ (p.duplicateState (0), -1);
    EXPECT_EQ (p.getNumStates(), 16);

    // Removing the active state at the end must move the active index to the new last state, 14.
    p.setActiveState (15);
    p.removeState (15);
    EXPECT_EQ (p.getActiveState(), 14);
    // Fifteen states are left, so there is room for a copy: -1 now comes from the bad source index
    // and not from the limit.
    EXPECT_EQ (p.duplicateState (20), -1);
    EXPECT_EQ (p.duplicateState (-1), -1);
}

TEST (Pattern, LaneSettingsTravelWithTheirState)
{
    Pattern p;
    // This edits the live settings, not those stored in state 0. duplicateState has to take the
    // live values, or the copy would get the speed from before the edit.
    p.lanes[0].settings.speedRatio = 2.0f;
    const auto copy = p.duplicateState (0);
    ASSERT_EQ (copy, 1);
    EXPECT_FLOAT_EQ (p.states[1].laneSettings[0].speedRatio, 2.0f);

    p.setActiveState (1);
    p.lanes[0].settings.speedRatio = 0.5f;
    // Switching stores the live 0.5 in state 1 before it loads the 2.0 of state 0. In the reverse
    // order the edit would be lost.
    p.setActiveState (0);
    EXPECT_FLOAT_EQ (p.lanes[0].settings.speedRatio, 2.0f);
    EXPECT_FLOAT_EQ (p.states[1].laneSettings[0].speedRatio, 0.5f);
}

TEST (Pattern, SetActiveStateIgnoresInvalidIndexesWithoutNoteOffs)
{
    Pattern p;
    int events = 0;
    p.setNoteEventCallback ([&] (const NoteEvent&) { ++events; });
    p.addNote (noteAt (0.0));
    p.addState();
    // Starts the note at 0.0, so a note is sounding during the calls below. The counter is then
    // cleared to leave out its note-on.
    p.advance (0.1);
    events = 0;

    // Index 0 is already active and the others do not exist among two states. None of them may cut
    // the sounding note with a note-off.
    for (int index : { 0, -1, 2, 16 })
        p.setActiveState (index);

    EXPECT_EQ (events, 0);
    EXPECT_EQ (p.getActiveState(), 0);
}

TEST (Pattern, SavedFormRoundTripsThroughTheFactory)
{
    Pattern p;
    p.addNote (noteAt (0.5, 64));
    p.getActiveStateData().loopStart = 1.0;
    p.getActiveStateData().mutation.noteDrop = 0.25f;
    p.lanes[2].settings.enabled = true;
    p.lanes[2].settings.direction = LaneSettings::pingPong;
    // The notes are passed out of order. The state sorts them, which is why pitch 71 at beat 1.0
    // is expected first after loading.
    p.addStateWithNotes ({ noteAt (3.0, 70), noteAt (1.0, 71) }, 8.0);

    const auto tree = p.saveState();
    EXPECT_EQ (tree["nodeType"].toString(), "Pattern");

    // Going through XML text turns the properties into strings, so loading must also convert them
    // back to numbers and flags.
    const auto xml = tree.toXmlString();
    auto restored = createFromState (juce::ValueTree::fromXml (xml));
    auto* loaded = dynamic_cast<Pattern*> (restored.get());
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getNumStates(), 2);
    EXPECT_EQ (loaded->getActiveStateData().notes, p.getActiveStateData().notes);
    EXPECT_DOUBLE_EQ (loaded->getActiveStateData().loopStart, 1.0);
    EXPECT_FLOAT_EQ (loaded->getActiveStateData().mutation.noteDrop, 0.25f);
    EXPECT_EQ (loaded->lanes[2].settings.direction, LaneSettings::pingPong);
    EXPECT_TRUE (loaded->lanes[2].settings.enabled);
    EXPECT_DOUBLE_EQ (loaded->states[1].length, 8.0);
    EXPECT_EQ (loaded->states[1].notes.at (0).pitch, 71);
}

TEST (Pattern, SavingRightAfterALaneEditKeepsTheLiveLaneSettings)
{
    Pattern p;
    // No state switch follows these edits, so they exist in the live lane alone when saveState
    // runs. It must save the live values, not the stored copy. Each field is set so that a dropped
    // one shows up.
    auto& lane = p.lanes[1].settings;
    lane.enabled = true;
    lane.speedRatio = 2.0f;
    lane.direction = LaneSettings::pingPong;
    lane.pitchOffset = 7;
    lane.inverted = true;
    lane.velocityScale = 0.5f;
    lane.looping = false;

    auto restored = createFromState (juce::ValueTree::fromXml (p.saveState().toXmlString()));
    auto* loaded = dynamic_cast<Pattern*> (restored.get());
    ASSERT_NE (loaded, nullptr);

    const auto& back = loaded->lanes[1].settings;
    EXPECT_TRUE (back.enabled);
    EXPECT_FLOAT_EQ (back.speedRatio, 2.0f);
    EXPECT_EQ (back.direction, LaneSettings::pingPong);
    EXPECT_EQ (back.pitchOffset, 7);
    EXPECT_TRUE (back.inverted);
    EXPECT_FLOAT_EQ (back.velocityScale, 0.5f);
    EXPECT_FALSE (back.looping);
}

TEST (Pattern, LoadingClampsCountsAndSkipsBadSlots)
{
    struct Case
    {
        int numStates;
        int activeState;
        int expectedStates;
        int expectedActive;
    };
    // 40 states are cut to 16 and 0 is raised to 1. Active index 9 with 3 states falls back to the
    // last one, 2.
    const Case cases[] = { { 40, 0, 16, 0 }, { 0, 0, 1, 0 }, { 3, 9, 3, 2 } };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("CompositionNode");
        juce::ValueTree states ("States");
        states.setProperty ("numStates", c.numStates, nullptr);
        states.setProperty ("activeState", c.activeState, nullptr);
        tree.appendChild (states, nullptr);

        Pattern p;
        p.loadState (tree);
        EXPECT_EQ (p.getNumStates(), c.expectedStates);
        EXPECT_EQ (p.getActiveState(), c.expectedActive);
    }

    juce::ValueTree tree ("CompositionNode");
    juce::ValueTree states ("States");
    states.setProperty ("numStates", 1, nullptr);
    // Both slots lie outside indexes 0 to 15. Their length of 12 must reach no state, so state 0
    // keeps its default of 4.
    for (int index : { 16, -1 })
    {
        juce::ValueTree s ("State");
        s.setProperty ("index", index, nullptr);
        s.setProperty ("length", 12.0, nullptr);
        states.appendChild (s, nullptr);
    }
    tree.appendChild (states, nullptr);

    Pattern p;
    p.loadState (tree);
    EXPECT_DOUBLE_EQ (p.getActiveStateData().length, 4.0);
}

TEST (Pattern, OlderTreeWithoutStatesLoadsAsOneState)
{
    // In this form the length and the note list sit directly on the node's tree, without a
    // "States" child.
    juce::ValueTree tree ("CompositionNode");
    tree.setProperty ("length", 8.0, nullptr);
    tree.appendChild (Note::listToState ({ noteAt (1.0, 65) }), nullptr);

    Pattern p;
    // The extra state shows that loading replaces the existing states and does not add to them.
    p.addState();
    p.loadState (tree);
    EXPECT_EQ (p.getNumStates(), 1);
    EXPECT_DOUBLE_EQ (p.getActiveStateData().length, 8.0);
    ASSERT_EQ (p.getActiveStateData().notes.size(), 1u);
    EXPECT_EQ (p.getActiveStateData().notes[0].pitch, 65);
}

TEST (Pattern, TreeWithoutTypeBuildsAPattern)
{
    // Without a "nodeType" property the factory falls back to Pattern.
    auto node = createFromState (juce::ValueTree ("CompositionNode"));
    ASSERT_NE (dynamic_cast<Pattern*> (node.get()), nullptr);
}

namespace
{
/** Patterns and rhythms edit their loop region the same way. */
template <typename Node>
class LoopSetters : public ::testing::Test
{
};
using LoopNodes = ::testing::Types<Pattern, Rhythm>;
} // namespace

// Must come before the typed tests. Each of them runs once per listed type, which it sees as
// TypeParam.
TYPED_TEST_SUITE (LoopSetters, LoopNodes);

TYPED_TEST (LoopSetters, KeepTheLoopWithinTheLength)
{
    struct Case
    {
        double start, end; // set in this order on a 4-beat pattern
        double expectedStart, expectedEnd;
    };

    // The shortest loop is 0.0625 beat. An end of 1 before a start of 2 is therefore pushed to
    // 2.0625, and a start of 4 or 9 is held at 4 - 0.0625 = 3.9375. A negative end becomes -1,
    // which stands for no end of its own.
    const Case cases[] = {
        { 1.0, 2.0, 1.0, 2.0 },    { -3.0, 2.0, 0.0, 2.0 },   { 1.0, 9.0, 1.0, 4.0 },
        { 1.0, -0.5, 1.0, -1.0 },  { 2.0, 1.0, 2.0, 2.0625 }, { 4.0, 5.0, 3.9375, 4.0 }, // never past the end
        { 9.0, 4.0, 3.9375, 4.0 },
    };

    for (const auto& c : cases)
    {
        TypeParam p;
        p.setLoopStart (c.start);
        p.setLoopEnd (c.end);
        const auto& state = p.getActiveStateData();
        EXPECT_DOUBLE_EQ (state.loopStart, c.expectedStart) << c.start << " " << c.end;
        EXPECT_DOUBLE_EQ (state.loopEnd, c.expectedEnd) << c.start << " " << c.end;
        EXPECT_LE (state.getEffectiveLoopEnd(), state.length);
    }

    // Shortening the pattern brings a loop that would end past it back.
    TypeParam p;
    // The length has to grow first, since the setters clamp to it: on 4 beats a start of 6 would
    // become 3.9375.
    p.getActiveStateData().length = 8.0;
    p.setLoopStart (6.0);
    p.setLoopEnd (7.0);
    // The loop from 6 to 7 does not fit in 5 beats, so both ends go back to their defaults and are
    // not squeezed in.
    p.setLength (5.0);
    EXPECT_DOUBLE_EQ (p.getActiveStateData().loopStart, 0.0);
    EXPECT_DOUBLE_EQ (p.getActiveStateData().loopEnd, -1.0);
    p.setLength (0.0);
    EXPECT_DOUBLE_EQ (p.getActiveStateData().length, 0.0625);
}
