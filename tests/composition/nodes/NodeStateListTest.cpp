/*
 * Pins the rules of NodeStateList: it holds between one and sixteen states, and its active index
 * always points at one of them. Each test edits a small list and checks both size and index, since
 * removing or replacing states can move the active one.
 */
#include "composition/nodes/NodeStateList.h"

#include <gtest/gtest.h>

using kalvo::NodeStateList;

namespace
{
struct State
{
    int value = 0;
};
}

TEST (NodeStateList, StartsWithOneDefaultActiveState)
{
    NodeStateList<State> states;
    EXPECT_EQ (states.size(), 1);
    EXPECT_EQ (states.getActiveIndex(), 0);
    EXPECT_EQ (states.getActive().value, 0);
}

TEST (NodeStateList, AddAndDuplicateStopAtSixteen)
{
    NodeStateList<State> states;
    states[0].value = 7;

    EXPECT_EQ (states.duplicate (0), 1);
    EXPECT_EQ (states[1].value, 7);
    // The list holds two states here, so -1 and 2 lie just outside either end.
    EXPECT_EQ (states.duplicate (-1), -1);
    EXPECT_EQ (states.duplicate (2), -1);

    while (states.size() < NodeStateList<State>::maxStates)
        EXPECT_GE (states.add(), 0);

    EXPECT_EQ (states.add(), -1);
    EXPECT_EQ (states.duplicate (0), -1);
    EXPECT_EQ (states.size(), 16);
}

TEST (NodeStateList, RemoveKeepsOneStateAndTheActiveIndexValid)
{
    NodeStateList<State> states;
    states.add();
    states.add();
    EXPECT_TRUE (states.setActive (2));

    EXPECT_TRUE (states.remove (2));
    // Removing the active last state moves the index back to the new last one.
    EXPECT_EQ (states.getActiveIndex(), 1);
    EXPECT_FALSE (states.remove (5));
    // A state below the active one goes, so the index drops from 1 to 0.
    EXPECT_TRUE (states.remove (0));
    EXPECT_FALSE (states.remove (0)); // the last one stays
    EXPECT_EQ (states.size(), 1);
    EXPECT_EQ (states.getActiveIndex(), 0);
}

TEST (NodeStateList, SwitchingCallsTheReleaseHookOnlyOnARealChange)
{
    NodeStateList<State> states;
    states.add();
    int releases = 0;
    auto release = [&] { ++releases; };

    // State 0 is already active and 3 is out of range, so neither call may run the hook.
    EXPECT_FALSE (states.setActive (0, release));
    EXPECT_FALSE (states.setActive (3, release));
    EXPECT_TRUE (states.setActive (1, release));
    EXPECT_EQ (releases, 1);
}

TEST (NodeStateList, ReplaceAllKeepsTheContract)
{
    NodeStateList<State> states;
    // An empty list is replaced by one state, and the requested index 4 falls to 0.
    states.replaceAll ({}, 4);
    EXPECT_EQ (states.size(), 1);
    EXPECT_EQ (states.getActiveIndex(), 0);

    // Twenty states are cut to sixteen, then index 18 is pulled back to 15.
    states.replaceAll (std::vector<State> (20), 18);
    EXPECT_EQ (states.size(), 16);
    EXPECT_EQ (states.getActiveIndex(), 15);
}
