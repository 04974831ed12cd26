/*
 * Checks Sequencer, which holds 32 steps that each name a state of a target node, with -1 for an
 * empty step. Each call to advanceStep stands for one loop end of the target and moves the
 * position; the end mode decides what follows the last filled step. The helpers fill steps and
 * collect positions, so most cases compare plain lists. The last test runs the sequencer on two
 * threads, as its position and target state count are shared between them.
 */
#include <gtest/gtest.h>

#include "composition/nodes/NodeFactory.h"
#include "composition/patterns/Sequencer.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

using namespace kalvo;

namespace
{
// Records the position after each advance. The starting position is not in the list, so three
// steps in a loop read 1, 2, 0.
std::vector<int> positionsOver (Sequencer& sequencer, int loopEnds)
{
    std::vector<int> positions;
    for (int i = 0; i < loopEnds; ++i)
    {
        sequencer.advanceStep();
        positions.push_back (sequencer.position);
    }
    return positions;
}

// Writes from step 0 on and leaves later steps as they are. In a new sequencer those are empty and
// end the sequence.
void setSteps (Sequencer& sequencer, std::initializer_list<int> states)
{
    int i = 0;
    for (int s : states)
        sequencer.setStep (i++, s);
}
}

TEST (Sequencer, NewSequencerSavesThirtyTwoEmptyStepsAndNeverMoves)
{
    Sequencer sequencer;
    juce::StringArray empty;
    for (int i = 0; i < 32; ++i)
        empty.add ("-1");

    EXPECT_EQ (sequencer.saveState().getProperty ("steps").toString(), empty.joinIntoString (","));
    // With no filled step there is nowhere to go, so the position stays at 0.
    EXPECT_EQ (positionsOver (sequencer, 3), (std::vector<int> { 0, 0, 0 }));
}

TEST (Sequencer, EndModesDecideWhatFollowsTheLastStep)
{
    // A jump target is limited to the filled steps: with four of them 9 becomes 3 and -2 becomes
    // 0. Target 1 of three steps repeats 1, 2 after the first pass. holdLast stays on the last
    // step and is the one mode here that sets stopped. The unknown mode 7 just counts on past the
    // two filled steps.
    const struct
    {
        int endMode;
        int jumpTarget;
        std::vector<int> steps;
        std::vector<int> positions;
        bool stopped;
    } cases[] {
        { Sequencer::loop, 0, { 0, 1, 2 }, { 1, 2, 0, 1, 2, 0 }, false },
        { Sequencer::holdLast, 0, { 0, 1 }, { 1, 1, 1 }, true },
        { Sequencer::jumpToStep, 9, { 0, 1, 2, 3 }, { 1, 2, 3, 3 }, false },
        { Sequencer::jumpToStep, -2, { 0, 1, 2, 3 }, { 1, 2, 3, 0 }, false },
        { Sequencer::jumpToStep, 1, { 0, 1, 2 }, { 1, 2, 1, 2, 1 }, false },
        { 7, 0, { 0, 1 }, { 1, 2, 3 }, false },
    };

    for (const auto& c : cases)
    {
        Sequencer sequencer;
        sequencer.endMode = c.endMode;
        sequencer.jumpTarget = c.jumpTarget;
        for (size_t i = 0; i < c.steps.size(); ++i)
            sequencer.setStep ((int) i, c.steps[i]);

        EXPECT_EQ (positionsOver (sequencer, (int) c.positions.size()), c.positions) << "end mode " << c.endMode;
        EXPECT_EQ (sequencer.stopped, c.stopped);
    }
}

TEST (Sequencer, SequenceEndsAtTheFirstEmptyStep)
{
    Sequencer sequencer;
    // The empty third step ends the sequence at length 2, so the 7 behind it is not reached.
    setSteps (sequencer, { 3, 5, -1, 7 });
    EXPECT_EQ (sequencer.getSequenceLength(), 2);
    EXPECT_EQ (positionsOver (sequencer, 3), (std::vector<int> { 1, 0, 1 }));
}

TEST (Sequencer, ResetPlaysAgainFromTheFirstStep)
{
    Sequencer sequencer;
    sequencer.endMode = Sequencer::holdLast;
    setSteps (sequencer, { 0, 1 });
    // The first advance moves to step 1 and the second finds no step after it, which sets stopped.
    // A reset has to clear the flag as well as the position.
    positionsOver (sequencer, 2);
    ASSERT_TRUE (sequencer.stopped);

    sequencer.reset();
    EXPECT_FALSE (sequencer.stopped);
    EXPECT_EQ (sequencer.position, 0);
}

TEST (Sequencer, SetStepClampsTheStateAndIgnoresBadIndices)
{
    Sequencer sequencer;
    // 15 is the highest state index, and values below -1 become -1. Step 32 is one past the end:
    // writing it does nothing and reading it gives -1.
    sequencer.setStep (0, 20);
    sequencer.setStep (1, -5);
    sequencer.setStep (32, 3);
    EXPECT_EQ (sequencer.getStep (0), 15);
    EXPECT_EQ (sequencer.getStep (1), -1);
    EXPECT_EQ (sequencer.getStep (32), -1);
}

TEST (Sequencer, StepBeyondTheTargetsStatesIsInvalid)
{
    Sequencer sequencer;
    setSteps (sequencer, { 1, 5 });
    // Until a state count is set for the target, state 5 counts as valid.
    EXPECT_TRUE (sequencer.isStepValid (1));

    // Four states have indexes 0 to 3, so state 5 in step 1 is now invalid. Step 2 is empty and
    // stays valid, as it asks for no state.
    sequencer.targetStateCount = 4;
    EXPECT_TRUE (sequencer.isStepValid (0));
    EXPECT_FALSE (sequencer.isStepValid (1));
    EXPECT_TRUE (sequencer.isStepValid (2));
}

TEST (Sequencer, SavedStateLoadsBackThroughTheFactory)
{
    Sequencer sequencer;
    setSteps (sequencer, { 2, 0, 1 });
    sequencer.endMode = Sequencer::jumpToStep;
    sequencer.jumpTarget = 1;
    // A default juce::Uuid is a new random id, so the target cannot match by chance after loading.
    const juce::Uuid target;
    sequencer.targetNodeId = target;

    const auto tree = sequencer.saveState();
    EXPECT_EQ (tree.getProperty ("nodeType").toString(), "Sequencer");

    auto loaded = createFromState (tree);
    auto* restored = dynamic_cast<Sequencer*> (loaded.get());
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStep (0), 2);
    EXPECT_EQ (restored->getStep (2), 1);
    EXPECT_EQ (restored->getStep (3), -1);
    EXPECT_EQ (restored->endMode, Sequencer::jumpToStep);
    EXPECT_EQ (restored->jumpTarget, 1);
    EXPECT_EQ (restored->getTargetNodeId(), target);
    // Compares contents, not identity, so it also covers saved properties that are not checked one
    // by one above.
    EXPECT_TRUE (restored->saveState().isEquivalentTo (tree));
}

TEST (Sequencer, ShortStepsTextFillsTheRestWithEmptySteps)
{
    // Starts from a complete saved tree, so that the shortened steps text is the only difference.
    auto tree = Sequencer().saveState();
    tree.setProperty ("steps", "1,2", nullptr);
    Sequencer sequencer;
    sequencer.loadState (tree);
    EXPECT_EQ (sequencer.getStep (0), 1);
    EXPECT_EQ (sequencer.getStep (1), 2);
    EXPECT_EQ (sequencer.getStep (2), -1);
}

// The clock thread moves the position at the target's loop ends while the message
// thread draws it and refreshes the target's state count (the canvas card and the
// editor do so without the graph lock): both values cross the two threads.
TEST (Sequencer, ThePositionAndTheStateCountCrossTheClockAndTheMessageThread)
{
    Sequencer sequencer;
    setSteps (sequencer, { 0, 1, 2, 3 });
    // Set before the thread starts, so that its first check already sees four states.
    sequencer.targetStateCount.store (4);
    std::atomic<bool> clockRunning { true };
    std::atomic<int> invalidSteps { 0 };

    // As the project's loop-end link: advance, then check the step against the target.
    std::thread clock (
        [&]
        {
            for (int loopEnd = 0; loopEnd < 200000; ++loopEnd)
            {
                sequencer.advanceStep();
                // The clock thread alone moves the position, so this is still the step it has just
                // advanced to.
                invalidSteps += sequencer.isStepValid (sequencer.position.load()) ? 0 : 1;
            }

            clockRunning = false;
        });

    std::set<int> drawn;

    while (clockRunning.load())
    {
        drawn.insert (sequencer.position.load());
        // Stores the same value each time. The writes overlap with the checks on the clock thread
        // but must not make a step invalid.
        sequencer.targetStateCount.store (4);
    }

    // The thread uses locals of this test by reference, so it must end before they do. Destroying
    // a thread that was not joined would also end the program.
    clock.join();
    EXPECT_EQ (invalidSteps.load(), 0);
    // The drawing side may see no value in between: if an advance stored 4 first and wrapped to 0
    // afterwards, that 4 could show up here.
    EXPECT_TRUE (std::all_of (drawn.begin(), drawn.end(), [] (int p) { return p >= 0 && p < 4; }));
    EXPECT_LT (sequencer.position.load(), 4);
}
