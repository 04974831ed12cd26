/*
 * Removes nodes from the project and reconnects their neighbours across the gap. Canvas requests
 * and selection deletes all end in deleteNode, which unlinks the node from its group, notes its
 * neighbours, removes it through the graph and then adds the bridging connections. Deleting
 * several nodes works from ids inside one undo gesture, because each deletion can invalidate
 * pointers and the selection.
 */
#include "ui/window/NodeDeletion.h"

#include "composition/nodes/GroupNode.h"
#include "composition/nodes/NodeType.h"
#include "core/project/KalvoProject.h"
#include "engine/Edit.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

namespace kalvo
{

NodeDeletion::NodeDeletion (CanvasGraph& g, UndoController& u, StatusSink& s)
    : graph (g), project (g.getProject()), canvas (g.getCanvas()), undo (u), status (s)
{
    canvas.addListener (this);
}

NodeDeletion::~NodeDeletion() { canvas.removeListener (this); }

// The pointer must still be valid, as its id is read before the project is asked whether it holds
// this very object. Calls itself for a group's children, so nested groups are emptied from the
// inside out.
void NodeDeletion::deleteNode (CompositionNode* node)
{
    if (node == nullptr || project.findNode (node->getId()) != node)
        return;

    if (CanvasGraph::isMixer (node))
    {
        status.setStatus ("Cannot delete the Mixer node");
        return;
    }

    if (node->getType() == NodeType::group)
    {
        if (auto* group = kindCast<GroupNode> (node))
        {
            const auto children = group->getChildIds();

            for (const auto& childId : children)
                if (auto* child = project.findNode (juce::Uuid (childId)))
                {
                    // With the group id cleared, the nested call skips the search for a parent
                    // group and leaves this group's child list alone.
                    child->groupId.clear();
                    deleteNode (child);
                }
        }
    }

    // A node deleted on its own is taken off its group's list, so the group does not keep the id
    // of a node that is gone.
    if (node->groupId.isNotEmpty())
        for (const auto& n : project.getNodes())
            if (auto* group = kindCast<GroupNode> (n.get());
                group != nullptr && group->containsChild (node->getId().toString()))
            {
                group->removeChild (node->getId().toString());
                break;
            }

    if (beforeDeleting)
        beforeDeleting (*node);

    // Held until the method returns, so it spans the removal and all the bridging connections;
    // without an edit it stays empty.
    std::unique_ptr<engine::TransportControl::ReallocationInhibitor> inhibitor;
    if (auto* edit = project.getEdit())
        inhibitor = std::make_unique<engine::TransportControl::ReallocationInhibitor> (edit->getTransport());

    // Collected before the removal, while the node's connections can still be read. A neighbour
    // joined by several cables is listed once.
    std::vector<CompositionNode*> upstream, downstream;

    for (const auto& c : node->inputConnections)
        if (auto* source = project.findNode (c.sourceId);
            source != nullptr && std::find (upstream.begin(), upstream.end(), source) == upstream.end())
            upstream.push_back (source);

    for (const auto& c : node->outputConnections)
        if (auto* target = project.findNode (c.targetId);
            target != nullptr && std::find (downstream.begin(), downstream.end(), target) == downstream.end())
            downstream.push_back (target);

    // Copied because the status texts need it after the node has been removed.
    const auto name = node->name;

    // Forget the node first, so that the bridges find free ports and channels.
    graph.forgetMixerChannelsOf (*node);
    graph.removeNode (node);

    // Bridge the gap: every feeder reaches every node it fed through the deleted one.
    for (auto* u : upstream)
        for (auto* d : downstream)
        {
            // Skips a node that both fed and was fed by the deleted one, which would otherwise be
            // connected to itself.
            if (u == d || u->getOutputType() != d->getInputType())
                continue;

            const auto alreadyConnected = std::any_of (u->outputConnections.begin(), u->outputConnections.end(),
                                                       [d] (const Connection& c) { return c.targetId == d->getId(); });
            if (alreadyConnected)
                continue;

            // Only plug-in nodes are bridged to the Mixer; other sources are left without that
            // connection.
            if (CanvasGraph::isMixer (d))
            {
                if (u->asPluginNode() != nullptr)
                    graph.connectToMixer (u);
            }
            else
            {
                graph.addWiredConnection (u, 0, d, 0);
            }
        }

    undo.pushUndoSnapshot();
    status.setStatus ("Deleted: " + name);
    status.announce (name + " deleted");
}

void NodeDeletion::deleteSelectedNodes()
{
    const auto& selection = canvas.getSelection();

    // With fewer than two selected, the primary selection is deleted directly and no gesture is
    // needed.
    if (selection.size() < 2)
    {
        if (auto* primary = canvas.getPrimarySelection(); primary != nullptr && primary->getNode() != nullptr)
            deleteNode (primary->getNode());
        return;
    }

    // Every deletion changes the selection: work from the node ids taken first.
    std::vector<juce::Uuid> ids;
    for (const auto* component : selection)
        if (component != nullptr && component->getNode() != nullptr)
            ids.push_back (component->getNode()->getId());

    deleteNodesInOneStep (ids);
}

void NodeDeletion::deleteNodesInOneStep (const std::vector<juce::Uuid>& ids)
{
    undo.beginGesture();
    // Each id is looked up at its turn: if a group and its child are both listed, deleting the
    // group first removes the child, whose id then finds nothing and is skipped.
    for (const auto& id : ids)
        if (auto* node = project.findNode (id))
            deleteNode (node);
    undo.endGesture();
}

} // namespace kalvo
