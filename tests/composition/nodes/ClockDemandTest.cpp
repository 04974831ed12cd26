/*
 * Checks that a node with nothing to do reports no need for clock steps, and that it is stepped
 * from the first step after something gives it work. Each case puts one node on a lane of a
 * hand-driven clock, idles a few steps, makes its change and then takes a single step.
 */
#include "PluginNodeTestHelpers.h"

#include "composition/clock/PolyrhythmClock.h"
#include "composition/io/MidiCCOutNode.h"
#include "composition/nodes/ClockDemand.h"
#include "composition/plugins/MixerNode.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
/** One node of each kind that can sit idle on the clock, and what their steps did. */
struct IdleNodes
{
    IdleNodes()
    {
        // A 1 ms step at 120 BPM covers 0.002 beats.
        plugin.node.pluginLoopLength = 0.001; // shorter than a step: every stepped advance ends a loop
    }

    test::PluginNodeRig plugin;
    MidiCCOutNode ccOut;
    MixerNode mixer;
    juce::StringArray ccSent;
    int loopEnds = 0;
};

// Plain function pointers suffice because the lambdas capture nothing and get the nodes as an
// argument.
struct Case
{
    const char* what;
    CompositionNode& (*node) (IdleNodes&);
    void (*change) (IdleNodes&); // null: nothing makes the node need the clock
    int (*effects) (IdleNodes&); // what the node's steps have done so far
};

CompositionNode& pluginNode (IdleNodes& n) { return n.plugin.node; }
// The pending gain is not finite until a step has handed one over, so this reads 0 before and 1
// after.
int handedOverGain (IdleNodes& n) { return std::isfinite (n.plugin.node.getPendingGainDb()) ? 1 : 0; }
} // namespace

TEST (ClockDemand, EachNodeKindIsSteppedFromTheStepAfterItStartsNeedingTheClock)
{
    const Case cases[] = {
        { "plug-in node, modulation offset set", pluginNode,
          [] (IdleNodes& n) { n.plugin.node.setParameterModulation ("gain", -10.0f); }, handedOverGain },
        { "plug-in node, loop-end callback installed", pluginNode,
          [] (IdleNodes& n) { n.plugin.node.onLoopEnd = [&n] { ++n.loopEnds; }; },
          [] (IdleNodes& n) { return n.loopEnds; } },
        { "CC out, callback installed", [] (IdleNodes& n) -> CompositionNode& { return n.ccOut; },
          [] (IdleNodes& n)
          { n.ccOut.setMidiCallback ([&n] (const juce::MidiMessage& m) { n.ccSent.add (test::describe (m)); }); },
          [] (IdleNodes& n) { return n.ccSent.size(); } },
        { "mixer", [] (IdleNodes& n) -> CompositionNode& { return n.mixer; }, nullptr, [] (IdleNodes&) { return 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        IdleNodes nodes;
        // Declared before the clock, as the nodes are, so that both outlive it.
        juce::int64 nowMs = 1000;
        PolyrhythmClock clock { 120.0, [&nowMs] { return nowMs; }, PolyrhythmClock::TimerMode::manual };
        const auto step = [&]
        {
            nowMs += 1;
            clock.hiResTimerCallback();
        };

        auto& node = c.node (nodes);
        clock.assignNodeToLane (&node, 0);
        clock.start();

        for (int i = 0; i < 4; ++i)
            step();

        EXPECT_FALSE (node.wantsClockSteps());
        EXPECT_EQ (c.effects (nodes), 0);

        // The mixer has no change to make; staying idle is its whole case.
        if (c.change == nullptr)
            continue;

        c.change (nodes);
        step();
        EXPECT_TRUE (node.wantsClockSteps());
        // Exactly one: the step right after the change did the work, neither late nor twice.
        EXPECT_EQ (c.effects (nodes), 1);
    }
}
