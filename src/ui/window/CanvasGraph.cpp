/*
 * Keeps the project's nodes and connections and the canvas's cards and cables in step. Nodes and
 * connections are added and removed through here, so that both sides change together and in a
 * workable order. After a larger change, rebuildCanvasFromProject draws the whole project, while
 * syncCanvasWithProject adds just the cards and cables that are not there yet. The Mixer is
 * remembered in mixerNode, a plain pointer to a node of the project, which clearProject resets
 * before the project is emptied. The owner follows along through callbacks.
 */
#include "ui/window/CanvasGraph.h"

#include "base/Logger.h"
#include "composition/io/AudioInputNode.h"
#include "composition/nodes/GroupNode.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "composition/sampling/Waveform.h"
#include "core/project/KalvoProject.h"
#include "core/routing/IoNodeWiring.h"
#include "core/routing/OutputRouting.h"
#include "core/tracks/NodeTrackPlugins.h"
#include "engine/AudioTrack.h"
#include "ui/canvas/MixerNodeComponent.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/main/NodeNaming.h"

namespace kalvo
{

CanvasGraph::CanvasGraph (KalvoProject& p, NodeCanvas& c) : project (p), canvas (c) {}

//==============================================================================
void CanvasGraph::createMixerNode()
{
    // A Mixer already in the project is adopted, so calling this again adds no second one.
    if (mixerNode == nullptr)
        mixerNode = project.findMixerNode();

    if (mixerNode != nullptr)
        return;

    // Every graph ends in the Mixer: right of the canvas's middle.
    auto mixer = std::make_unique<MixerNode>();
    const auto width = canvas.getWidth();
    // Stays 200 from the right edge within 200 to 1100: a width of 900 gives 700, 2000 gives 1100
    // and 300 gives 200. A canvas without a width yet gives 1100.
    mixer->posX = width > 0 ? (float) juce::jlimit (200, 1100, width - 200) : 1100.0f;
    mixer->posY = 250.0f;
    auto* added = project.addNode (std::move (mixer));
    mixerNode = kindCast<MixerNode> (added);

    if (added != nullptr && canvas.findNodeComponent (added) == nullptr)
        canvas.addNodeComponent (added);
}

bool CanvasGraph::isMixer (const CompositionNode* node) noexcept
{
    return node != nullptr && node->getType() == NodeType::mixer;
}

//==============================================================================
juce::Point<float> CanvasGraph::getNewNodePosition() const
{
    if (auto* selected = canvas.getPrimarySelection(); selected != nullptr && selected->getNode() != nullptr)
    {
        const auto* node = selected->getNode();
        // A gap of 40 to the right of the selected card: a node at x = 300 with a card 180 wide
        // puts the new one at 520, at the same height.
        return { node->posX + (float) selected->getWidth() + 40.0f, node->posY };
    }

    // With nothing selected each further node shifts the place by 20 both ways, so new cards do
    // not cover each other exactly: 5 nodes give (200, 250).
    const auto n = (float) project.getNodes().size();
    return { 100.0f + 20.0f * n, 150.0f + 20.0f * n };
}

juce::String CanvasGraph::makeUniqueNodeName (const juce::String& typeName) const
{
    juce::StringArray names;

    for (const auto& node : project.getNodes())
        names.add (node->name);

    return makeUniqueName (typeName, names);
}

std::vector<CompositionNode*> CanvasGraph::getSelectedNodes() const
{
    std::vector<CompositionNode*> nodes;

    for (auto* c : canvas.getSelection())
        if (c->getNode() != nullptr)
            nodes.push_back (c->getNode());

    return nodes;
}

// Membership is stored on both sides, as the node's groupId and in the group's list of children,
// and both are written here. An empty current id means that no group is open, and the node stays
// as it is.
void CanvasGraph::assignNodeToCurrentGroup (CompositionNode* node)
{
    const auto groupId = canvas.getCurrentGroupId();

    if (node == nullptr || groupId.isEmpty())
        return;

    node->groupId = groupId;

    for (const auto& n : project.getNodes())
        if (auto* group = kindCast<GroupNode> (n.get()); group != nullptr && n->getId().toString() == groupId)
            group->addChild (node->getId().toString());
}

//==============================================================================
namespace
{
CompositionNode* addWithCard (KalvoProject& project, NodeCanvas& canvas, std::unique_ptr<CompositionNode> node,
                              bool inFreeSpace)
{
    // Taken before the node is moved into the project, since the card is made from this pointer
    // and the caller gets it back.
    auto* raw = node.get();
    if (raw == nullptr)
        return nullptr;

    if (inFreeSpace)
        canvas.addNodeComponentInFreeSpace (raw);
    else
        canvas.addNodeComponent (raw);

    if (project.addNode (std::move (node)) == nullptr)
    {
        canvas.removeNodeComponent (raw);
        return nullptr;
    }

    return raw;
}
} // namespace

CompositionNode* CanvasGraph::addNode (std::unique_ptr<CompositionNode> node)
{
    return addWithCard (project, canvas, std::move (node), false);
}

CompositionNode* CanvasGraph::addNodeInFreeSpace (std::unique_ptr<CompositionNode> node)
{
    return addWithCard (project, canvas, std::move (node), true);
}

// Finds the channels through the Mixer's input connections, so it must run while those still
// exist. A node that feeds channels 2 and 5 has the state of both removed.
void CanvasGraph::forgetMixerChannelsOf (const CompositionNode& node)
{
    if (mixerNode != nullptr)
        for (const auto& c : mixerNode->inputConnections)
            if (c.sourceId == node.getId())
                mixerNode->removeChannelState (c.targetPort);
}

void CanvasGraph::removeNode (CompositionNode* node)
{
    if (node == nullptr)
        return;

    // Whoever uses the tracks is told first, while they still exist. The card goes next, while its
    // node is still in the project, and onNodeRemoved comes last, when both sides agree again.
    tracksAboutToGo();
    canvas.removeNodeComponent (node);
    project.removeNode (node);

    if (onNodeRemoved)
        onNodeRemoved();
}

// Makes one connection in full: the same record at both ends, the project's wiring, then the
// cable. The ports are used as given. If either node has no card the connection still exists in
// the project and just no cable is drawn.
void CanvasGraph::addWiredConnection (CompositionNode* source, int sourcePort, CompositionNode* target, int targetPort)
{
    if (source == nullptr || target == nullptr)
        return;

    const Connection record { source->getId(), target->getId(), sourcePort, targetPort };
    source->addOutputConnection (record);
    target->addInputConnection (record);
    project.wireConnection (source, target, 0);

    auto* from = canvas.findNodeComponent (source);
    auto* to = canvas.findNodeComponent (target);
    if (from != nullptr && to != nullptr)
        canvas.addConnection (from, to, targetPort, sourcePort);
}

void CanvasGraph::connectNodes (CompositionNode* source, CompositionNode* target)
{
    if (source == nullptr || target == nullptr)
        return;

    addWiredConnection (source, 0, target, 0);
    KALVO_LOG_INFO ("Connected %s -> %s", source->name.toRawUTF8(), target->name.toRawUTF8());
}

void CanvasGraph::growMixer (int newCount)
{
    if (mixerNode == nullptr)
        return;

    // The Mixer knows its connections by id, so it gets a way to look up the nodes. It reports
    // what moved, and the canvas needs that to put the return cables on their new ports.
    const auto moved =
        mixerNode->growChannelCount (newCount, [this] (const juce::Uuid& id) { return project.findNode (id); });
    canvas.moveMixerReturnCables (*mixerNode, moved);
}

// Connects the node's first output to a free Mixer channel, growing the Mixer if there is none,
// then brings what plays into an effect up to date. With a group open the node goes to that
// group's output instead.
void CanvasGraph::connectToMixer (CompositionNode* node)
{
    if (node == nullptr)
        return;

    // Inside a group the node goes to the group's output.
    if (canvas.getCurrentGroupId().isNotEmpty())
    {
        connectToGroupOutput (node);
        return;
    }

    // The project's Mixer, never a new one: without it the node stays unconnected.
    if (mixerNode == nullptr)
        mixerNode = project.findMixerNode();

    if (mixerNode == nullptr)
        return;

    auto channel = mixerNode->findFreeChannel();

    if (channel < 0)
    {
        if (mixerNode->channelCount >= MixerNode::maxChannels)
        {
            KALVO_LOG_INFO ("Mixer is full (16 channels)  -  cannot connect");
            return;
        }

        // Read before growing, because the old count is the index of the first new channel: with 8
        // channels all taken the node gets index 8, and the Mixer goes straight to its maximum.
        channel = mixerNode->channelCount;
        growMixer (MixerNode::maxChannels);
    }

    addWiredConnection (node, 0, mixerNode, channel);
    updateRoutingAfterConnect (node, mixerNode);

    // An effect that now reaches the Mixer wakes what plays into it.
    if (auto* effect = node->asPluginNode(); effect != nullptr && effect->effect)
        for (const auto& c : std::vector<Connection> (node->inputConnections))
        {
            auto* feeder = project.findNode (c.sourceId);

            if (auto* plugin = feeder != nullptr ? feeder->asPluginNode() : nullptr)
            {
                // The track is asked for after the binding, which can change it; it may still be
                // null, and then there is nothing to unmute.
                project.getOutputRouting().bindOwnTrack (*plugin);

                if (auto* track = plugin->getTrack())
                {
                    track->setMute (false);
                    KALVO_LOG_INFO ("Unmuted upstream '%s' for effect -> mixer connection", plugin->name.toRawUTF8());
                }
            }
            else if (auto* input = kindCast<AudioInputNode> (feeder))
            {
                project.getIoNodeWiring().updateAudioInputRouting (*input);
            }
        }

    KALVO_LOG_INFO ("Connected %s -> Mixer", node->name.toRawUTF8());
}

// Uses the first group output node found in the open group. If the group has none, the node stays
// unconnected.
void CanvasGraph::connectToGroupOutput (CompositionNode* node)
{
    const auto groupId = canvas.getCurrentGroupId();

    if (node == nullptr || groupId.isEmpty())
        return;

    for (const auto& n : project.getNodes())
        if (n->getType() == NodeType::groupOutput && n->groupId == groupId)
        {
            // The free port is worked out from the inputs as they are before the new connection
            // joins them.
            addWiredConnection (node, 0, n.get(), NodeCanvas::firstFreePort (n->inputConnections, false));
            if (auto* c = canvas.findNodeComponent (n.get()))
                c->refreshFromNode();
            KALVO_LOG_INFO ("Connected %s -> Group Output", node->name.toRawUTF8());
            return;
        }
}

void CanvasGraph::updateRoutingAfterConnect (CompositionNode* source, CompositionNode* target)
{
    // Tracks, mixer channels and bus returns follow the connection in the
    // project's wiring; what is left here is what the canvas shows.
    if (isMixer (target) && isKind<Waveform> (source))
    {
        KALVO_LOG_INFO ("Waveform '%s' connected to mixer  -  inserting bus sends post-routing",
                        source->name.toRawUTF8());
        // Needs the connection to be wired already, which is why addWiredConnection runs before
        // this method.
        project.getNodeTrackPlugins().insertBusSendPlugins (source);
    }

    if (isMixer (target))
        if (auto* component = dynamic_cast<MixerNodeComponent*> (canvas.findNodeComponent (target)))
            component->updateSize();

    canvas.updateCableHighlights();
}

//==============================================================================
void CanvasGraph::rebuildCanvasFromProject()
{
    std::vector<CompositionNode*> nodes;
    for (const auto& node : project.getNodes())
        nodes.push_back (node.get());

    // Looked up before the cards are made, because the size update below finds the Mixer's card
    // through it.
    mixerNode = project.findMixerNode();

    {
        // The Mixer grows to its channels first: one pass over the cables then sees its ports.
        const NodeCanvas::ScopedBulkChange oneCablePass (canvas);
        canvas.addNodesWithCables (nodes);

        if (auto* component = dynamic_cast<MixerNodeComponent*> (canvas.findNodeComponent (mixerNode)))
            component->updateSize();
    }

    canvas.refreshGroupVisibility();

    if (onGraphReplaced)
        onGraphReplaced();
}

void CanvasGraph::tracksAboutToGo()
{
    if (onTracksGoing)
        onTracksGoing();
}

void CanvasGraph::clearProject()
{
    if (beforeProjectCleared)
        beforeProjectCleared();

    tracksAboutToGo();
    // The cards go while their nodes still exist, and the remembered Mixer is dropped before
    // project.clear() can leave it pointing at nothing. The two callbacks come after that, so they
    // see an empty project.
    canvas.clear();
    mixerNode = nullptr;
    project.clear();

    if (onProjectCleared)
        onProjectCleared();
    if (onGraphReplaced)
        onGraphReplaced();
}

// Adds the missing cards first and the missing cables second, since a cable needs a card at both
// ends. Cards already on the canvas are kept, not made again.
void CanvasGraph::syncCanvasWithProject()
{
    for (const auto& node : project.getNodes())
    {
        if (canvas.findNodeComponent (node.get()) != nullptr)
            continue;

        canvas.addNodeComponent (node.get());
        if (mixerNode == nullptr && isMixer (node.get()))
            mixerNode = kindCast<MixerNode> (node.get());
    }

    for (const auto& node : project.getNodes())
        for (const auto& c : node->outputConnections)
        {
            auto* target = project.findNode (c.targetId);
            auto* from = canvas.findNodeComponent (node.get());
            auto* to = canvas.findNodeComponent (target);
            if (from == nullptr || to == nullptr)
                continue;

            // All four values must match, because two nodes can be joined more than once: cables
            // from one source to Mixer channels 0 and 1 differ in the target port alone.
            const auto drawn = std::any_of (canvas.getCables().begin(), canvas.getCables().end(),
                                            [&] (const auto& cable)
                                            {
                                                return cable->getSource() == from && cable->getDestination() == to
                                                       && cable->getSourcePort() == c.sourcePort
                                                       && cable->getDestinationPort() == c.targetPort;
                                            });
            if (! drawn)
                canvas.addConnection (from, to, c.targetPort, c.sourcePort);
        }

    if (auto* component = dynamic_cast<MixerNodeComponent*> (canvas.findNodeComponent (mixerNode)))
        component->updateSize();

    canvas.refreshGroupVisibility();
    project.syncMixerChannels();

    if (onGraphReplaced)
        onGraphReplaced();
}

// Applies the saved view once the canvas has a layout. Until then it posts itself again with one
// attempt less: a start value of 3 gives up to four looks (3, 2, 1, 0) before the warning.
void CanvasGraph::restoreCanvasViewport (int attemptsLeft)
{
    if (canvas.isLaidOut())
    {
        const auto view = project.getCanvasView();

        // Three cases: no saved view fits everything in, an older one is a pan offset, and
        // otherwise the saved point is put in the middle.
        if (! view.hasView)
            canvas.zoomToFit();
        else if (view.isLegacyPan)
            canvas.setView ({ view.panX, view.panY }, view.zoom);
        else
            canvas.centreViewOn ({ view.centreX, view.centreY }, view.zoom);
        return;
    }

    if (attemptsLeft > 0)
    {
        juce::MessageManager::callAsync (
            [safe = juce::WeakReference<CanvasGraph> (this), attemptsLeft]
            {
                if (safe != nullptr)
                    safe->restoreCanvasViewport (attemptsLeft - 1);
            });
        return;
    }

    KALVO_LOG_WARN ("Canvas never laid out; leaving the saved view unapplied");
}

} // namespace kalvo
