/*
 * Checks two promises of the note router. Its routes are rebuilt together with each graph change,
 * so a note routed afterwards on another thread allocates nothing and reaches exactly the nodes
 * still connected. The messages it makes for sample plug-ins have a fixed channel, a wrapped key
 * and a velocity cut down to a whole byte. The routing test changes one graph step by step, so its
 * counts build on each other.
 */
#include "support/AllocationCounter.h"
#include "support/ProjectTestHelpers.h"

#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/transformers/Transformer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace kalvo
{
namespace
{

using test::AllocationCounter;
using test::ManualClockProject;

/** A transformer whose note handler only counts: whatever is allocated while a
    note reaches it is the router's doing. */
struct CountingTransformer : public Transformer
{
    CountingTransformer() : Transformer ("Counter") {}
    void receiveNoteEvent (const NoteEvent&) override { received.fetch_add (1); }
    bool transform (NoteEvent&) override { return true; }
    // Atomic because the note arrives on the routing thread while the test reads the count from
    // its own.
    std::atomic<int> received { 0 };
};

// A group input with no behaviour of its own. It stands between the pattern and the first counter,
// so the route has to lead through a terminal.
struct GroupTerminal : public CompositionNode
{
    GroupTerminal() : CompositionNode (NodeType::groupInput) {}
    void advance (double) override {}
    void reset() override {}
};

CountingTransformer* addCounter (KalvoProject& project)
{
    return dynamic_cast<CountingTransformer*> (project.addNode (std::make_unique<CountingTransformer>()));
}

/** Routes one note on a thread of its own, as the clock thread does, and
    returns the allocations made on that thread. */
std::int64_t allocationsRoutingOnAnotherThread (KalvoProject& project, CompositionNode& source)
{
    NoteEvent event;
    event.note.pitch = 60;

    // Counting is switched on inside the thread and armed only around the routing call, so
    // starting the thread adds nothing. The total is read after the join, when the thread can no
    // longer change it.
    AllocationCounter::reset();
    std::thread clockThread (
        [&]
        {
            AllocationCounter::setCountingOnThisThread (true);
            AllocationCounter::arm (true);
            project.getNoteRouter().routeNoteEvent (&source, event, -1, 0);
            AllocationCounter::arm (false);
            AllocationCounter::setCountingOnThisThread (false);
        });
    clockThread.join();
    return AllocationCounter::getAllocations();
}

// The graph goes through four stages: one route through the terminal, a second direct route, that
// route cut, and the terminal removed. The first counter ends at 3 and the second at 1.
TEST (NoteRouter, TheFirstNoteAfterAGraphChangeFindsItsRoutesBuiltAndAllocatesNothing)
{
    if (std::getenv ("KALVO_ROUTE_SLOW") != nullptr)
        GTEST_SKIP() << "KALVO_ROUTE_SLOW forces the uncached walk, which copies each connection list";

    ManualClockProject p;
    auto& project = *p.project;

    auto* pattern = project.addNode (std::make_unique<Pattern>());
    auto* terminal = project.addNode (std::make_unique<GroupTerminal>());
    auto* first = addCounter (project);
    project.connectNodes (pattern, 0, terminal, 0);
    project.connectNodes (terminal, 0, first, 0);

    EXPECT_EQ (allocationsRoutingOnAnotherThread (project, *pattern), 0);
    EXPECT_EQ (first->received.load(), 1);

    // Each change made on the message thread has its routes built before any
    // note can follow it.
    auto* second = addCounter (project);
    // Equal versions mean that the routes already match the graph. This is checked before a note
    // is sent, since a route built by the note itself would come too late and would allocate on
    // the clock thread.
    EXPECT_EQ (project.getNoteRouter().getVersion(), project.getGraphVersion());
    project.connectNodes (pattern, 0, second, 0);
    EXPECT_EQ (project.getNoteRouter().getVersion(), project.getGraphVersion());

    EXPECT_EQ (allocationsRoutingOnAnotherThread (project, *pattern), 0);
    EXPECT_EQ (first->received.load(), 2);
    EXPECT_EQ (second->received.load(), 1);

    project.unwireConnection (pattern, second, 0, 0);
    EXPECT_EQ (project.getNoteRouter().getVersion(), project.getGraphVersion());

    EXPECT_EQ (allocationsRoutingOnAnotherThread (project, *pattern), 0);
    EXPECT_EQ (first->received.load(), 3);
    EXPECT_EQ (second->received.load(), 1);

    // The terminal was the pattern's only way to the first counter, so the next note arrives
    // nowhere and the count stays at 3.
    project.removeNode (terminal);
    EXPECT_EQ (project.getNoteRouter().getVersion(), project.getGraphVersion());

    EXPECT_EQ (allocationsRoutingOnAnotherThread (project, *pattern), 0);
    EXPECT_EQ (first->received.load(), 3);
}


TEST (NoteRouter, SamplePlugInsGetChannelOneAndATruncatedVelocity)
{
    struct Case
    {
        int pitch;
        float velocity;
        bool isNoteOn;
        int key, velocityByte;
    };
    // The velocity is multiplied by 127 and truncated: 0.5 gives 63.5 and so 63, 0.999 gives
    // 126.87 and so 126. Values above 1 stop at 127. A tiny velocity is raised to 1, because MIDI
    // reads a note-on with velocity 0 as a note-off. Pitch 140 wraps to 140 - 128 = 12, and a
    // note-off carries velocity 0.
    const Case cases[] = {
        { 60, 1.0f, true, 60, 127 }, { 60, 0.5f, true, 60, 63 },  { 60, 0.999f, true, 60, 126 },
        { 60, 1.5f, true, 60, 127 }, { 60, 0.001f, true, 60, 1 }, { 140, 0.8f, true, 12, 101 },
        { 60, 0.8f, false, 60, 0 },
    };

    for (const auto& c : cases)
    {
        const auto m = NoteRouter::makeSampleQueueMessage (c.pitch, c.velocity, c.isNoteOn);
        SCOPED_TRACE (juce::String (c.pitch) + " at " + juce::String (c.velocity));
        EXPECT_EQ (m.getChannel(), 1);
        EXPECT_EQ (m.isNoteOn(), c.isNoteOn);
        EXPECT_EQ (m.isNoteOff(), ! c.isNoteOn);
        EXPECT_EQ (m.getNoteNumber(), c.key);
        EXPECT_EQ ((int) m.getVelocity(), c.velocityByte);
    }
}

} // namespace
} // namespace kalvo
