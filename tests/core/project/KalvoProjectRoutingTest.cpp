/*
 * Checks which nodes a note event reaches when the project's note router sends it along the
 * graph's connections. The tests build small graphs, pass an event straight to the router without
 * rendering audio, and read the activity counters of plug-in nodes that host no plug-in. They
 * cover the router's cache, which follows the graph version, the rules for ports, lanes and depth,
 * and the nodes that pass events on. Connections have to be in place before an event is sent, as
 * delivery follows the graph as it stands at that moment.
 */
#include "support/ProjectTestHelpers.h"

#include "composition/io/MidiOutputNode.h"
#include "composition/io/MidiSplitterNode.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/io/OscOutputNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/patterns/Rhythm.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

// A minimal node whose clock methods do nothing. The router has nothing to go by but its type
// code, and treats both groupInput and groupOutput as group ports.
struct GroupTerminal : public CompositionNode
{
    explicit GroupTerminal (int typeCode = NodeType::groupInput) : CompositionNode (typeCode) {}
    void advance (double) override {}
    void reset() override {}
};

// Makes a note-on; fields other than the pitch and lane keep their defaults.
NoteEvent makeEvent (int lane = 0, int pitch = 60)
{
    NoteEvent e;
    e.note.pitch = pitch;
    e.lane = lane;
    e.isNoteOn = true;
    return e;
}

/** A plug-in node without a plug-in or track: it only counts the notes it gets. */
PluginNode* addCountingPluginNode (KalvoProject& project)
{
    // The project takes ownership, so the returned pointer is valid only until the node is removed
    // or the project ends.
    return dynamic_cast<PluginNode*> (project.addNode (std::make_unique<PluginNode>()));
}

TEST (KalvoProjectRouteCache, IsRebuiltExactlyWhenTheGraphVersionChanges)
{
    ManualClockProject p;
    auto& project = *p.project;

    auto* pattern = project.addNode (std::make_unique<Pattern>());
    auto* synth = addCountingPluginNode (project);
    project.connectNodes (pattern, 0, synth, 0);

    // Built on the message thread with the change, not by the first note.
    EXPECT_EQ (project.getNoteRouter().getVersion(), project.getGraphVersion());

    // The -1 means no port filter, and 0 is the depth at which a walk through the graph starts.
    project.getNoteRouter().routeNoteEvent (pattern, makeEvent(), -1, 0);
    const auto built = project.getNoteRouter().getVersion();
    EXPECT_EQ (built, project.getGraphVersion());
    EXPECT_EQ (synth->getActivityCount(), 1);

    // Routing again with an unchanged graph keeps the cache.
    const auto* entry = project.getNoteRouter().findEntry (pattern);
    // An unchanged version alone would not rule out a rebuild, so the entry's address is compared
    // as well.
    project.getNoteRouter().routeNoteEvent (pattern, makeEvent(), -1, 0);
    EXPECT_EQ (project.getNoteRouter().getVersion(), built);
    EXPECT_EQ (project.getNoteRouter().findEntry (pattern), entry);

    // A new connection moves the version; the next event sees it.
    auto* second = addCountingPluginNode (project);
    project.connectNodes (pattern, 0, second, 0);
    EXPECT_NE (project.getGraphVersion(), built);

    project.getNoteRouter().routeNoteEvent (pattern, makeEvent(), -1, 0);
    EXPECT_EQ (project.getNoteRouter().getVersion(), project.getGraphVersion());
    EXPECT_EQ (second->getActivityCount(), 1);
    // Three events were sent in total. The first synth got them all, the second only the one sent
    // after it was connected.
    EXPECT_EQ (synth->getActivityCount(), 3);
}

TEST (KalvoProjectRouteCache, TargetKindsByNodeClass)
{
    ManualClockProject p;
    auto& project = *p.project;

    auto* source = project.addNode (std::make_unique<Pattern>());

    struct Case
    {
        CompositionNode* target;
        RouteTargetKind kind;
    };
    // The Mixer and the Rhythm take no routed notes, yet they still get a target entry, of kind
    // none. The targets therefore match the connections one to one and can be compared by index.
    const Case cases[] = {
        { addCountingPluginNode (project), RouteTargetKind::plugin },
        { project.addNode (std::make_unique<GroupTerminal> (NodeType::groupInput)), RouteTargetKind::groupPort },
        { project.addNode (std::make_unique<GroupTerminal> (NodeType::groupOutput)), RouteTargetKind::groupPort },
        { project.addNode (std::make_unique<MidiSplitterNode>()), RouteTargetKind::splitter },
        { project.addNode (std::make_unique<MidiOutputNode>()), RouteTargetKind::midiOut },
        { project.addNode (std::make_unique<OscOutputNode>()), RouteTargetKind::oscOut },
        { project.addNode (std::make_unique<MixerNode>()), RouteTargetKind::none },
        { project.addNode (std::make_unique<Rhythm>()), RouteTargetKind::none },
    };

    for (const auto& c : cases)
        project.connectNodes (source, 0, c.target, 0);

    // Brings the cache up to date before the entry is looked up, since a pointer taken earlier
    // might not survive a rebuild.
    project.getNoteRouter().refresh();
    const auto* entry = project.getNoteRouter().findEntry (source);
    ASSERT_NE (entry, nullptr);
    ASSERT_EQ (entry->targets.size(), std::size (cases));
    // The source is a Pattern, and its entry keeps a pointer to it as such.
    EXPECT_NE (entry->pattern, nullptr);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (entry->targets[i].node, cases[i].target) << i;
        EXPECT_EQ (entry->targets[i].kind, cases[i].kind) << i;
    }
}

struct FilterCase
{
    const char* name;
    // With 0 a note leaves through each connected port; with 1 it leaves only through the port
    // whose number equals its lane.
    int outputRouting;
    int eventLane;
    // A port number restricts delivery to that source port; -1 sets no restriction.
    int portFilter;
    // How many hops the event has already made. Delivery still happens at 16 and stops from 17 on,
    // which is what ends a walk around a loop.
    int depth;
    std::array<int, 3> expectedPerPort; // notes reaching the targets on source ports 0, 1, 2
};

class KalvoProjectRouteFilter : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P (KalvoProjectRouteFilter, DeliversAlongTheConnectionsTheRulesAllow)
{
    const auto& c = GetParam();

    // Runs each case through both routing functions, which have to agree. Each run gets a new
    // project, so that the counters start from zero.
    for (const auto slow : { false, true })
    {
        ManualClockProject p;
        auto& project = *p.project;

        auto* pattern = dynamic_cast<Pattern*> (project.addNode (std::make_unique<Pattern>()));
        pattern->getActiveStateData().outputRouting = c.outputRouting;

        PluginNode* targets[3];

        for (int port = 0; port < 3; ++port)
        {
            targets[port] = addCountingPluginNode (project);
            project.connectNodes (pattern, port, targets[port], 0);
        }

        if (slow)
            project.getNoteRouter().routeNoteEventSlow (pattern, makeEvent (c.eventLane), c.portFilter, c.depth);
        else
            project.getNoteRouter().routeNoteEvent (pattern, makeEvent (c.eventLane), c.portFilter, c.depth);

        for (int port = 0; port < 3; ++port)
            EXPECT_EQ (targets[port]->getActivityCount(), c.expectedPerPort[(size_t) port])
                << c.name << (slow ? " (slow)" : "") << " port " << port;
    }
}

// The readable names contain spaces and punctuation, which gtest does not accept in test names, so
// the tests are named by index and the text appears in failure messages. As an example, "port
// filter 1" has routing 0, so lane 0 may use each port, but the filter leaves just port 1: { 0, 1,
// 0 }.
INSTANTIATE_TEST_SUITE_P (Table, KalvoProjectRouteFilter,
                          ::testing::Values (FilterCase { "every lane through every port", 0, 2, -1, 0, { 1, 1, 1 } },
                                             FilterCase { "per lane: lane 2 only on port 2", 1, 2, -1, 0, { 0, 0, 1 } },
                                             FilterCase { "per lane: lane 0 only on port 0", 1, 0, -1, 0, { 1, 0, 0 } },
                                             FilterCase { "port filter 1", 0, 0, 1, 0, { 0, 1, 0 } },
                                             FilterCase { "depth 16 still delivers", 0, 0, -1, 16, { 1, 1, 1 } },
                                             FilterCase { "depth 17 delivers nothing", 0, 0, -1, 17, { 0, 0, 0 } }),
                          [] (const auto& info) { return "Case" + std::to_string (info.index); });

TEST (KalvoProjectNoteRouting, GroupTerminalsPassEventsOnAndLoopsStop)
{
    ManualClockProject p;
    auto& project = *p.project;

    auto* pattern = project.addNode (std::make_unique<Pattern>());
    auto* a = project.addNode (std::make_unique<GroupTerminal>());
    auto* b = project.addNode (std::make_unique<GroupTerminal> (NodeType::groupOutput));
    auto* synth = addCountingPluginNode (project);

    project.connectNodes (pattern, 0, a, 0);
    project.connectNodes (a, 0, b, 0);
    project.connectNodes (b, 0, a, 0); // a loop between the two terminals
    project.connectNodes (b, 0, synth, 0);

    // The pattern sends at depth 0, a at 1 and b at 2. Each time, b feeds the synth once and a
    // again, one level deeper. After b at depth 16, a is at 17 and delivers nothing, so the loop
    // ends without any record of visited nodes being needed here.
    project.getNoteRouter().routeNoteEvent (pattern, makeEvent(), -1, 0);

    // b is reached at depths 2, 4, ..., 16: eight deliveries, then the walk stops.
    EXPECT_EQ (synth->getActivityCount(), 8);
}

TEST (KalvoProjectNoteRouting, AMidiEffectPassesNotesOnUnlessItPlaysThemItself)
{
    struct Case
    {
        int hosting;
        int expectedAtSynth;
    };
    // A standalone effect plays the notes itself, so they stop there. With the other two settings
    // the synth still needs them, and the router passes them on.
    const Case cases[] = { { PluginNode::Unconnected, 1 },
                           { PluginNode::OnInstrumentTrack, 1 },
                           { PluginNode::Standalone, 0 } };

    for (const auto& c : cases)
    {
        ManualClockProject p;
        auto& project = *p.project;

        auto* pattern = project.addNode (std::make_unique<Pattern>());
        auto* midiFx = addCountingPluginNode (project);
        midiFx->midiEffect = true;
        auto* synth = addCountingPluginNode (project);

        project.connectNodes (pattern, 0, midiFx, 0);
        project.connectNodes (midiFx, 0, synth, 0);
        // Has to come after connectNodes, because the wiring sets this field too and could
        // overwrite the value under test.
        midiFx->midiEffectHosting = c.hosting; // as if the wiring had put it there
        project.getNoteRouter().routeNoteEvent (pattern, makeEvent(), -1, 0);

        // The effect counts the note in each case; the hosting decides only whether it travels
        // further.
        EXPECT_EQ (midiFx->getActivityCount(), 1) << c.hosting;
        EXPECT_EQ (synth->getActivityCount(), c.expectedAtSynth) << c.hosting;
    }
}

TEST (KalvoProjectNoteRouting, RemovingTheConnectionStopsDelivery)
{
    ManualClockProject p;
    auto& project = *p.project;

    auto* pattern = project.addNode (std::make_unique<Pattern>());
    auto* synth = addCountingPluginNode (project);
    project.connectNodes (pattern, 0, synth, 0);

    project.getNoteRouter().routeNoteEvent (pattern, makeEvent(), -1, 0);
    // The same event is sent before and after this call, so a final count of 1 shows both that the
    // connection worked and that its removal took effect.
    project.unwireConnection (pattern, synth, 0, 0);
    project.getNoteRouter().routeNoteEvent (pattern, makeEvent(), -1, 0);

    EXPECT_EQ (synth->getActivityCount(), 1);
    // The connection is recorded at both ends, and a leftover on either side would still point to
    // a node it is no longer joined to.
    EXPECT_TRUE (pattern->outputConnections.empty());
    EXPECT_TRUE (synth->inputConnections.empty());
}

} // namespace
} // namespace kalvo
