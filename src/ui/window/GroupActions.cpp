/*
 * Moves cables between two forms: through conduit nodes at a group's edge, or straight from node
 * to node. Grouping marks the members, reroutes the cables that reach outside them through a Group
 * Input or Group Output, and wires those crossing cables once the new nodes are in the project.
 * Ungrouping pairs the conduits' cables by port, removes conduits and group, then connects the
 * ends it noted. Grouping edits the nodes' connection lists and the canvas's cables separately, so
 * both must be kept in step. An operation that goes through ends with an undo snapshot; one that
 * is refused changes nothing.
 */
#include "ui/window/GroupActions.h"

#include "base/Logger.h"
#include "composition/nodes/GroupInputNode.h"
#include "composition/nodes/GroupNode.h"
#include "composition/nodes/GroupOutputNode.h"
#include "composition/nodes/NodeType.h"
#include "core/project/KalvoProject.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

#include <set>

namespace kalvo
{


GroupActions::GroupActions (CanvasGraph& g, UndoController& u, StatusSink& s) : graph (g), undo (u), status (s) {}

void GroupActions::groupSelection()
{
    auto& project = graph.getProject();
    auto& canvas = graph.getCanvas();
    std::vector<CompositionNode*> members;
    // The Mixer and existing groups stay out of the new group, so a member's cable to one of them
    // counts as crossing the edge.
    for (auto* n : graph.getSelectedNodes())
        if (! CanvasGraph::isMixer (n) && n->getType() != NodeType::group)
            members.push_back (n);

    // Counted after the filter: one node selected together with the Mixer is refused.
    if (members.size() < 2)
    {
        status.setStatus ("Select 2+ nodes to group");
        return;
    }

    auto groupOwned = std::make_unique<GroupNode>();
    // The raw pointer stays good after the unique_ptr is moved into the project below, since only
    // the ownership moves.
    auto* group = groupOwned.get();
    group->setName (graph.makeUniqueNodeName ("Group"));

    // The group sits at the members' average position, the conduits to either side. Members at x
    // 100 and 300, each 160 wide, give minX 100 and maxRight 460: group at 200, input at -100,
    // output at 500. maxRight starts far below real positions so that the first member sets it.
    float sumX = 0, sumY = 0, minX = members.front()->posX, maxRight = -1.0e9f;
    std::set<juce::String> memberIds;

    for (auto* m : members)
    {
        sumX += m->posX;
        sumY += m->posY;
        minX = std::min (minX, m->posX);
        const auto* c = canvas.findNodeComponent (m);
        maxRight = std::max (maxRight, m->posX + (float) (c != nullptr ? c->getWidth() : 0));
        memberIds.insert (m->getId().toString());
    }

    group->posX = sumX / (float) members.size();
    group->posY = sumY / (float) members.size();
    const auto groupId = group->getId().toString();

    // Membership is held twice, as the member's groupId and in the group's child list; ungrouping
    // starts from the list and clears the groupId.
    for (auto* m : members)
    {
        m->groupId = groupId;
        group->addChild (m->getId().toString());
    }

    const auto outside = [&memberIds] (const juce::Uuid& id) { return memberIds.count (id.toString()) == 0; };
    bool needsInput = false, needsOutput = false;

    // Decided before any cable is changed. A side that no cable crosses gets no conduit, so a
    // group may have one, both or neither.
    for (auto* m : members)
    {
        needsInput |= std::any_of (m->inputConnections.begin(), m->inputConnections.end(),
                                   [&] (const Connection& c) { return outside (c.sourceId); });
        needsOutput |= std::any_of (m->outputConnections.begin(), m->outputConnections.end(),
                                    [&] (const Connection& c) { return outside (c.targetId); });
    }

    // Enters one cable in the lists of both its ends. It changes the nodes' lists only; drawing
    // and wiring come later.
    const auto record = [] (CompositionNode& s, int sp, CompositionNode& t, int tp)
    {
        const Connection c { s.getId(), t.getId(), sp, tp };
        s.addOutputConnection (c);
        t.addInputConnection (c);
    };

    std::vector<std::pair<CompositionNode*, CompositionNode*>> boundary; // outside ends to wire

    if (needsInput)
    {
        auto inputOwned = std::make_unique<GroupInputNode>();
        auto* input = inputOwned.get();
        input->posX = minX - 200.0f;
        input->posY = group->posY;
        input->groupId = groupId;
        group->addChild (input->getId().toString());

        for (auto* m : members)
        {
            // A copy, because the loop adds to and removes from the member's own list. It also
            // keeps a second cable from the same source in view after the first pass has removed
            // the old connections between the two nodes.
            const auto inputs = m->inputConnections;
            for (const auto& c : inputs)
            {
                auto* source = outside (c.sourceId) ? project.findNode (c.sourceId) : nullptr;
                if (source == nullptr)
                    continue;

                // Each crossing cable gets a port number of its own, used on both sides of the
                // conduit. If A's port 1 fed M's port 2 and this is the first cable, k is 0: A 1
                // to input 0, then input 0 to M 2. The next cable gets k 1. Ungrouping relies on
                // this match to find the pairs again.
                const auto k = (int) input->outputConnections.size();
                record (*source, c.sourcePort, *input, k);
                record (*input, k, *m, c.targetPort);
                source->removeOutputConnectionsTo (m->getId());
                m->removeInputConnectionsFrom (source->getId());
                canvas.removeConnectionsBetween (canvas.findNodeComponent (source), canvas.findNodeComponent (m));
            }
        }

        canvas.addNodeComponent (input);
        project.addNode (std::move (inputOwned));

        // Drawn only now, when the conduit has its canvas component and can be found in the
        // project. addConnection takes the target port before the source port, the reverse of
        // their order in Connection.
        for (const auto& c : input->outputConnections)
            if (auto* member = project.findNode (c.targetId))
                canvas.addConnection (canvas.findNodeComponent (input), canvas.findNodeComponent (member), c.targetPort,
                                      c.sourcePort);

        for (const auto& c : input->inputConnections)
            if (auto* source = project.findNode (c.sourceId))
            {
                canvas.addConnection (canvas.findNodeComponent (source), canvas.findNodeComponent (input), c.targetPort,
                                      c.sourcePort);
                boundary.push_back ({ source, input });
            }
    }

    if (needsOutput)
    {
        auto outputOwned = std::make_unique<GroupOutputNode>();
        auto* output = outputOwned.get();
        output->posX = maxRight + 40.0f;
        output->posY = group->posY;
        output->groupId = groupId;
        group->addChild (output->getId().toString());

        for (auto* m : members)
        {
            // Copied for the same reason as the inputs above.
            const auto outputs = m->outputConnections;
            for (const auto& c : outputs)
            {
                auto* target = outside (c.targetId) ? project.findNode (c.targetId) : nullptr;
                if (target == nullptr)
                    continue;

                // Numbered per cable, not per member: one member port that feeds two outside
                // targets takes ports 0 and 1 here.
                const auto k = (int) output->inputConnections.size();
                record (*m, c.sourcePort, *output, k);
                record (*output, k, *target, c.targetPort);
                m->removeOutputConnectionsTo (target->getId());
                target->removeInputConnectionsFrom (m->getId());
                canvas.removeConnectionsBetween (canvas.findNodeComponent (m), canvas.findNodeComponent (target));
            }
        }

        canvas.addNodeComponent (output);
        project.addNode (std::move (outputOwned));

        for (const auto& c : output->inputConnections)
            if (auto* member = project.findNode (c.sourceId))
                canvas.addConnection (canvas.findNodeComponent (member), canvas.findNodeComponent (output),
                                      c.targetPort, c.sourcePort);

        for (const auto& c : output->outputConnections)
            if (auto* target = project.findNode (c.targetId))
            {
                canvas.addConnection (canvas.findNodeComponent (output), canvas.findNodeComponent (target),
                                      c.targetPort, c.sourcePort);
                boundary.push_back ({ output, target });
            }
    }

    canvas.addNodeComponent (group);
    project.addNode (std::move (groupOwned));

    // Wired last, when both conduits and the group are in the project. Only the outer halves of
    // the rerouted cables are in the list; the halves between a conduit and a member are recorded
    // and drawn, but not wired here.
    for (const auto& [s, t] : boundary)
        project.wireConnection (s, t, 0);

    canvas.refreshGroupVisibility();
    canvas.clearSelection();
    if (auto* c = canvas.findNodeComponent (group))
        canvas.selectOnly (c);

    // Pushed after all changes, so that the whole grouping is a single step.
    undo.pushUndoSnapshot();
    status.setStatus ("Grouped " + juce::String ((int) members.size()) + " nodes");
}

void GroupActions::ungroupSelection()
{
    auto& project = graph.getProject();
    auto& canvas = graph.getCanvas();
    // Only the primary selection counts; other selected nodes are ignored, and with none the call
    // ends without a message.
    auto* primary = canvas.getPrimarySelection();
    if (primary == nullptr)
        return;

    auto* group = kindCast<GroupNode> (primary->getNode());
    if (group == nullptr)
    {
        status.setStatus ("Select a Group node to ungroup");
        return;
    }

    // Ends are kept as ids, not pointers, because nodes are removed between noting a cable and
    // connecting it.
    struct Direct
    {
        juce::Uuid source, target;
        int sourcePort, targetPort;
    };

    std::vector<Direct> direct;
    std::vector<CompositionNode*> conduits;
    // A copy: it is read again after nodes have been removed from the group.
    const auto childIds = group->getChildIds();

    for (const auto& childId : childIds)
    {
        auto* child = project.findNode (juce::Uuid (childId));
        if (child == nullptr)
            continue;

        if (child->getType() == NodeType::groupInput)
        {
            // Joins the halves that share a conduit port: A 1 to input 0 and input 0 to M 2 become
            // A 1 to M 2. If several cables leave by that port, each gives a direct cable of its
            // own. This must happen while the conduit still has its connections.
            for (const auto& in : child->inputConnections)
                if (project.findNode (in.sourceId) != nullptr)
                    for (const auto& out : child->outputConnections)
                        if (out.sourcePort == in.targetPort && project.findNode (out.targetId) != nullptr)
                            direct.push_back ({ in.sourceId, out.targetId, in.sourcePort, out.targetPort });
            conduits.push_back (child);
        }
        else if (child->getType() == NodeType::groupOutput)
        {
            // The mirror case, with the outside target in the outer loop; the result has the same
            // source-to-target direction.
            for (const auto& out : child->outputConnections)
                if (project.findNode (out.targetId) != nullptr)
                    for (const auto& in : child->inputConnections)
                        if (in.targetPort == out.sourcePort && project.findNode (in.sourceId) != nullptr)
                            direct.push_back ({ in.sourceId, out.targetId, in.sourcePort, out.targetPort });
            conduits.push_back (child);
        }
    }

    KALVO_LOG_INFO ("Ungrouping '%s': %d children, %d conduits, %d direct cables", group->name.toRawUTF8(),
                    childIds.size(), (int) conduits.size(), (int) direct.size());

    // Removed after the scan, so that no conduit goes while its connections are being read.
    for (auto* conduit : conduits)
        graph.removeNode (conduit);

    std::vector<juce::Uuid> former;
    // The conduits are gone, so the ids that still resolve are the former members. Their groupId
    // is cleared before the group goes, so none keeps the id of a group that no longer exists.
    for (const auto& childId : childIds)
        if (auto* child = project.findNode (juce::Uuid (childId)))
        {
            child->groupId.clear();
            former.push_back (child->getId());
        }

    graph.removeNode (group);
    canvas.refreshGroupVisibility();

    // Both ends are looked up anew, and a cable that has lost one is dropped. Here the ports
    // follow their own nodes, unlike in the canvas's addConnection.
    for (const auto& d : direct)
    {
        auto* s = project.findNode (d.source);
        auto* t = project.findNode (d.target);
        if (s == nullptr || t == nullptr)
            continue;

        graph.addWiredConnection (s, d.sourcePort, t, d.targetPort);
        graph.updateRoutingAfterConnect (s, t);
    }

    canvas.updateCableHighlights();
    canvas.clearSelection();
    // Leaves the freed nodes selected, so they can be moved or grouped again together.
    for (const auto& id : former)
        if (auto* n = project.findNode (id))
            if (auto* c = canvas.findNodeComponent (n))
                canvas.addToSelection (c);

    undo.pushUndoSnapshot();
    status.setStatus ("Ungrouped " + juce::String ((int) former.size()) + " nodes");
}

} // namespace kalvo
