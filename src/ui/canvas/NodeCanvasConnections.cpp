/*
 * Checks, draws, stores and removes the cables between card ports. A drag runs from
 * portDragStarted through updateCableDrag to dropCableDrag, then completeConnection and
 * connectPorts, which draws the cable, records it on both nodes and has the project wire it. The
 * same checkConnection serves the highlights, the live preview and the final decision. It may
 * choose another input than the one asked for, so callers have to use the port it returns. The
 * fields dragCable, dragSource and dragSourcePort describe one drag and are reset together by
 * cancelCableDrag.
 */
#include "ui/canvas/NodeCanvas.h"
#include "ui/canvas/ListenerCalls.h"
#include "ui/canvas/GroupIONodeComponent.h"
#include "ui/canvas/GroupNodeComponent.h"
#include "ui/canvas/PluginNodeComponent.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "core/project/KalvoProject.h"

#include <algorithm>
#include <set>

namespace kalvo
{

namespace
{
// The node must not be null. These three types are exempt from the upper port limit and from type
// matching in checkConnection.
bool isGroupLike (const CompositionNode* n)
{
    const auto t = n->getType();
    return t == NodeType::group || t == NodeType::groupInput || t == NodeType::groupOutput;
}

int sourcePortType (const NodeComponent& source, int port)
{
    // For a group box the card is asked, not the node, because the card holds the ports derived
    // from the group's outside links.
    if (auto* group = dynamic_cast<const GroupNodeComponent*> (&source))
        return group->getOutputPortType (port);

    return source.getNode()->getOutputPortType (port);
}

/** An effect that takes MIDI on an input of its own (after the sidechain, when it has one). */
bool takesMidiIntoEffect (const PluginNode& p)
{
    // The plug-in pointer is tested before acceptsMidiInput, so an effect with no plug-in loaded
    // gives false.
    return p.effect && ! p.midiEffect && p.getPlugin() != nullptr && p.getExtraOutputPairCount() == 0
           && p.acceptsMidiInput();
}
} // namespace

// Returns the lowest port number that no record uses: 0 for an empty list, and 2 when ports 0, 1
// and 3 are taken. The flag selects which end of the records is read.
int NodeCanvas::firstFreePort (const std::vector<Connection>& records, bool outputs)
{
    std::set<int> used;

    for (const auto& c : records)
        used.insert (outputs ? c.sourcePort : c.targetPort);

    int port = 0;

    while (used.count (port) > 0)
        ++port;

    return port;
}

//==============================================================================
ConnectionCheck NodeCanvas::checkConnection (NodeComponent* source, int sourcePort, NodeComponent* target,
                                             int targetPort) const
{
    // The order of the steps matters: range checks on the requested port, then correction of the
    // port, then the type match, the choice of a mixer channel and the search for duplicates, all
    // on the corrected port.
    ConnectionCheck check;
    check.port = targetPort;

    if (source == nullptr || target == nullptr || source->getNode() == nullptr || target->getNode() == nullptr)
        return check;

    auto* sourceNode = source->getNode();
    auto* targetNode = target->getNode();
    const auto sourceGroupLike = isGroupLike (sourceNode);
    const auto targetGroupLike = isGroupLike (targetNode);

    const auto refuse = [&check] (const juce::String& message)
    {
        check.allowed = false;
        check.message = message;
        return check;
    };

    if (source == target)
        return refuse ("A node cannot connect to itself");

    // Group ports have no upper limit here, since connectPorts may ask for the first free number,
    // which can lie just past the ports that exist now. The target check below follows the same
    // rule.
    if (sourcePort < 0 || (! sourceGroupLike && sourcePort >= source->getNumOutputs()))
        return refuse ("This output is unavailable");

    if (targetPort < 0 || (! targetGroupLike && targetPort >= target->getNumInputs()))
        return refuse ("This input is unavailable");

    check.portType = sourcePortType (*source, sourcePort);

    if (! source->isOutputPortAvailable (sourcePort))
        return refuse ("This output is not currently offered by the plug-in");

    auto audioCorrected = false;

    // MIDI dropped on any input of such an effect is sent to its MIDI input. That is port 2 when a
    // sidechain occupies port 1, and port 1 otherwise, so a drop on port 0 still lands correctly.
    if (auto* effect = kindCast<PluginNode> (targetNode);
        effect != nullptr && check.portType == portMidi && ! sourceGroupLike && takesMidiIntoEffect (*effect))
    {
        check.port = PluginNodeComponent::canSidechain (*effect) ? 2 : 1;
    }
    else if (check.portType == portControl && targetNode->acceptsSequencer() && target->getNumInputs() >= 2)
    {
        // A control signal goes to port 1 of a node that accepts a sequencer, whichever input was
        // pointed at.
        check.port = 1;
    }
    else if (check.portType == portAudio && targetNode->capturesAudioInput())
    {
        // Audio for a capturing node goes to port 1 on a slicer and to port 0 on the others. The
        // flag makes the type check below treat that port as audio.
        check.port = targetNode->getType() == NodeType::slicer ? 1 : 0;
        audioCorrected = true;
    }

    // Looked up for the corrected port, not the requested one. The cases that follow override it
    // in turn and the last match wins, so port 1 of a slicer counts as audio even if the sequencer
    // rule has just made it control.
    auto targetType = targetNode->getInputPortType (check.port);

    if (auto* group = dynamic_cast<GroupNodeComponent*> (target))
        targetType = group->getInputPortType (check.port);

    if (targetNode->acceptsSequencer() && check.port == 1 && target->getNumInputs() >= 2)
        targetType = portControl;

    if (audioCorrected || (targetNode->getType() == NodeType::slicer && check.port == 1))
        targetType = portAudio;

    // Types must match unless one end is group-like. The message names the input the user pointed
    // at, not the corrected one.
    if (! sourceGroupLike && ! targetGroupLike && check.portType != targetType)
        return refuse (source->getPortLabel (false, sourcePort) + " cannot connect to "
                       + target->getPortLabel (true, targetPort));

    check.allowed = true;

    // A group-like source takes on the type of the input it feeds, and the cable is then drawn
    // with that type.
    if (sourceGroupLike)
        check.portType = targetType;

    // A mixer channel that is already taken is swapped for the lowest free one. With four channels
    // and 0, 1 and 3 taken, a drop on 1 gives 2. Ports from channelCount upwards are not channels
    // and are left as they are.
    if (auto* mixer = kindCast<MixerNode> (targetNode); mixer != nullptr && check.port < mixer->channelCount)
    {
        const auto taken = mixer->collectConnectedPorts();

        if (taken.count (check.port) > 0)
        {
            auto free = 0;

            while (free < mixer->channelCount && taken.count (free) > 0)
                ++free;

            // With every channel taken this equals channelCount, one past the last channel.
            // connectPorts reads that as a request to grow the mixer, and it is refused only when
            // the mixer is at its maximum.
            check.port = free;

            if (free == mixer->channelCount && mixer->channelCount >= maxMixerChannels)
                return refuse ("All 16 mixer channels are connected");
        }
    }

    // Compares against the corrected port, so it has to come last. The same two nodes may be
    // joined again through other ports.
    if (! sourceGroupLike && ! targetGroupLike)
    {
        for (const auto& c : targetNode->inputConnections)
            if (c.sourceId == sourceNode->getId() && c.sourcePort == sourcePort && c.targetPort == check.port)
                return refuse ("These ports are already connected");
    }

    return check;
}

//==============================================================================
ConnectionComponent& NodeCanvas::makeCable (NodeComponent* source, int sourcePort, NodeComponent* target,
                                            int targetPort, int portType, bool listen)
{
    // The listen flag also decides ownership. With true the cable goes into cables and reports to
    // the canvas; with false it goes into groupCables, which is thrown away and rebuilt.
    auto cable = std::make_unique<ConnectionComponent>();
    cable->setPortType (portType);
    cable->setThickness (view.zoom);

    if (listen)
        cable->addListener (this);

    // Index 0 puts the cable behind its siblings, so it runs beneath the cards.
    addAndMakeVisible (*cable, 0);
    cable->setSource (source, sourcePort);
    cable->setDestination (target, targetPort);
    auto& list = listen ? cables : groupCables;
    list.push_back (std::move (cable));
    // Refers to the cable itself, not to the list entry, so it stays valid when the list grows and
    // until the cable is erased.
    return *list.back();
}

// Draws a cable for a connection that exists elsewhere: node records and project wiring are left
// alone. Mind the argument order, with the target port ahead of the source port.
void NodeCanvas::addConnection (NodeComponent* source, NodeComponent* target, int targetPort, int sourcePort)
{
    if (source == nullptr || target == nullptr)
        return;

    const auto type = source->getNode() != nullptr ? source->getNode()->getOutputPortType (sourcePort) : 0;
    makeCable (source, sourcePort, target, targetPort, type, true);

    // In a bulk change the highlights are refreshed once, when the outermost scope ends.
    if (bulkDepth == 0)
        updateCableHighlights();
}

// Draws the cables still missing for a node's records, on both its output and input side. A
// neighbour without a card is skipped, and its cable appears when this is called again once both
// cards exist.
void NodeCanvas::addCablesForConnections (CompositionNode* node)
{
    auto* component = findNodeComponent (node);

    if (component == nullptr || project == nullptr)
        return;

    // Both cards and both ports are compared, because two nodes can be joined by several cables.
    const auto hasCable = [this] (NodeComponent* s, NodeComponent* t, int sp, int tp)
    {
        return std::any_of (cables.begin(), cables.end(),
                            [&] (const auto& c)
                            {
                                return c->getSource() == s && c->getDestination() == t && c->getSourcePort() == sp
                                       && c->getDestinationPort() == tp;
                            });
    };

    for (const auto& c : node->outputConnections)
        if (auto* target = findNodeComponent (project->findNode (c.targetId)))
            if (! hasCable (component, target, c.sourcePort, c.targetPort))
                addConnection (component, target, c.targetPort, c.sourcePort);

    for (const auto& c : node->inputConnections)
        if (auto* source = findNodeComponent (project->findNode (c.sourceId)))
            if (! hasCable (source, component, c.sourcePort, c.targetPort))
                addConnection (source, component, c.targetPort, c.sourcePort);
}

// Takes away the drawing only. Node records stay as they are and no listener is told.
void NodeCanvas::removeConnection (NodeComponent* source, NodeComponent* target, int sourcePort, int targetPort)
{
    cables.erase (std::remove_if (cables.begin(), cables.end(),
                                  [&] (const auto& c)
                                  {
                                      return c->getSource() == source && c->getDestination() == target
                                             && c->getSourcePort() == sourcePort
                                             && c->getDestinationPort() == targetPort;
                                  }),
                  cables.end());
    repaint();
}

void NodeCanvas::removeConnectionsBetween (NodeComponent* source, NodeComponent* target)
{
    cables.erase (std::remove_if (cables.begin(), cables.end(),
                                  [&] (const auto& c)
                                  { return c->getSource() == source && c->getDestination() == target; }),
                  cables.end());
    repaint();
}

void NodeCanvas::cableRemoveRequested (ConnectionComponent* cable)
{
    if (cable == nullptr)
        return;

    const auto found =
        std::find_if (cables.begin(), cables.end(), [cable] (const auto& c) { return c.get() == cable; });

    if (found == cables.end())
        return;

    // Listeners are told while the cable still exists, since its ends and ports are read from it.
    auto* source = cable->getSource();
    auto* target = cable->getDestination();

    if (source != nullptr && target != nullptr)
    {
        const auto sp = cable->getSourcePort(), tp = cable->getDestinationPort();
        callListeners (listeners,
                       [&] (Listener& l) { l.nodesDisconnected (source->getNode(), target->getNode(), sp, tp); });
    }

    // Searched for again by address instead of reusing the earlier iterator, since a listener may
    // have changed the list in the meantime. If the cable is already gone, nothing is erased.
    cables.erase (std::remove_if (cables.begin(), cables.end(), [cable] (const auto& c) { return c.get() == cable; }),
                  cables.end());
    repaint();
}

//==============================================================================
std::optional<NodeCanvas::InputHit> NodeCanvas::findInputPortAt (juce::Point<float> point) const
{
    // Searches twice: first for the nearest port within its hit radius across the visible cards,
    // then for a card whose body lies under the point. A port thus wins over a card body that
    // covers it.
    std::optional<InputHit> best;
    auto bestDistance = std::numeric_limits<float>::max();

    for (auto it = nodeComponents.rbegin(); it != nodeComponents.rend(); ++it)
    {
        auto* c = it->get();

        if (! c->isVisible() || c == dragSource)
            continue;

        const auto local = c->getLocalPoint (this, point);
        const auto radius = c->getInputPortHitRadius();

        for (int i = 0; i < c->getNumInputs(); ++i)
        {
            const auto d = local.getDistanceFrom (c->getInputPortPosition (i));

            // The strict comparison keeps the first of two equally near ports, which belongs to
            // the card later in nodeComponents because the walk runs backwards.
            if (d <= radius && d < bestDistance)
            {
                bestDistance = d;
                best = InputHit { c, i };
            }
        }
    }

    if (best.has_value())
        return best;

    for (auto it = nodeComponents.rbegin(); it != nodeComponents.rend(); ++it)
    {
        auto* c = it->get();

        // A drop on the body of a card counts as a drop on its nearest input. Cards without inputs
        // are passed over, so one beneath them can still be hit.
        if (c->isVisible() && c != dragSource && c->getNumInputs() > 0
            && c->getBoundsInParent().toFloat().contains (point))
            return InputHit { c, c->findNearestInputPort (c->getLocalPoint (this, point)) };
    }

    return std::nullopt;
}

void NodeCanvas::portDragStarted (NodeComponent* source, int outputPort)
{
    if (source == nullptr || source->getNode() == nullptr)
        return;

    // Ends any drag left over, together with its highlights and hint. It has to come before
    // showHint, as cancelling hides the label.
    cancelCableDrag();

    if (! source->isOutputPortAvailable (outputPort))
    {
        showHint ("This plug-in output is currently unavailable", true);
        return;
    }

    dragSource = source;
    dragSourcePort = outputPort;
    dragCable = std::make_unique<ConnectionComponent>();
    dragCable->setPortType (sourcePortType (*source, outputPort));
    dragCable->setThickness (view.zoom);

    for (auto& c : nodeComponents)
    {
        std::vector<int> connectable;

        for (int i = 0; i < c->getNumInputs(); ++i)
        {
            const auto check = checkConnection (source, outputPort, c.get(), i);

            // An input is lit only if the connection would really land there. When MIDI is moved
            // to port 1 of an effect, inputs 0 and 1 are both allowed, but only 1 is highlighted.
            if (check.allowed && check.port == i)
                connectable.push_back (i);
        }

        c->setConnectableInputs (std::move (connectable));
    }

    // Added in front, unlike finished cables, so the dragged one stays visible over the cards.
    addAndMakeVisible (*dragCable);
    dragCable->setSource (source, outputPort);
    // The loose end starts on the output port itself, converted to canvas coordinates, until the
    // first movement arrives.
    dragCable->setLooseEnd (getLocalPoint (source, source->getOutputPortPosition (outputPort)));
    showHint (source->getPortLabel (false, outputPort) + " | drag to a highlighted input", false);
}

void NodeCanvas::portDragged (NodeComponent*, juce::Point<float> position) { updateCableDrag (position); }

void NodeCanvas::portDragEnded (NodeComponent*, juce::Point<float> position)
{
    // There is no cable when portDragStarted turned the drag down, and the release is then
    // ignored.
    if (dragCable != nullptr)
        dropCableDrag (position);
}

void NodeCanvas::updateCableDrag (juce::Point<float> point)
{
    if (dragCable == nullptr)
        return;

    dragCable->setLooseEnd (point);

    // -1 means no input. Every card is reset because the pointer may have left the one marked by
    // the previous movement.
    for (auto& c : nodeComponents)
        c->setDropTargetInput (-1);

    const auto sourceLabel = dragSource->getPortLabel (false, dragSourcePort);
    const auto hit = findInputPortAt (point);

    if (! hit.has_value())
    {
        showHint (sourceLabel + " | drag to a highlighted input", false);
        return;
    }

    auto* target = hit->component;
    const auto check = checkConnection (dragSource, dragSourcePort, target, hit->port);

    if (! check.allowed)
    {
        showHint (check.message, true);
        return;
    }

    target->setDropTargetInput (check.port);

    // Snaps the loose end to the port that would be used. If the card has no port of that number
    // yet, the end stays at the pointer.
    if (check.port < target->getNumInputs())
        dragCable->setLooseEnd (getLocalPoint (target, target->getInputPortPosition (check.port)));

    // When the mixer picks another channel, the hint gives its number counted from 1, so port 2
    // reads as audio channel 3. The port's own label wouldn't fit a channel that has yet to be
    // added.
    const auto movedInMixer = isKind<MixerNode> (target->getNode()) && check.port != hit->port;
    const auto portText =
        movedInMixer ? "audio channel " + juce::String (check.port + 1) : target->getPortLabel (true, check.port);
    showHint (sourceLabel + " to " + target->getTitle() + " | " + portText, false);
}

void NodeCanvas::dropCableDrag (juce::Point<float> point)
{
    if (const auto hit = findInputPortAt (point))
    {
        completeConnection (hit->component, hit->port);
        return;
    }

    // Cancelling hides the hint label, so the message is shown afterwards.
    cancelCableDrag();
    showHint ("Release on an input port to connect", true);
}

// Can be called with no drag under way. The cable leaves its parent before it is destroyed, and
// all the cards lose their highlights.
void NodeCanvas::cancelCableDrag()
{
    if (dragCable != nullptr)
        removeChildComponent (dragCable.get());

    dragCable.reset();
    hintLabel.setVisible (false);
    dragSource = nullptr;
    dragSourcePort = 0;

    for (auto& c : nodeComponents)
        c->setAllInputsConnectable (false);
}

// Finds the node of the given type that lives inside the group, matched by the group's idString.
// Returns the first match, or null when there is none or no project is set.
CompositionNode* NodeCanvas::findTerminalOfGroup (const CompositionNode& group, int terminalType) const
{
    if (project == nullptr)
        return nullptr;

    for (const auto& n : project->getNodes())
        if (n->getType() == terminalType && n->groupId == group.idString)
            return n.get();

    return nullptr;
}

// Disconnects whatever feeds input 1 of the target, both the drawn cable and the project wiring.
// The caller must have made sure that a project is set.
void NodeCanvas::replaceSidechainSources (CompositionNode& target)
{
    // A copy, so the loop stays valid if unwiring changes the node's own list.
    const auto records = target.inputConnections;

    for (const auto& c : records)
    {
        if (c.targetPort != 1)
            continue;

        if (auto* previous = project->findNode (c.sourceId))
        {
            removeConnection (findNodeComponent (previous), findNodeComponent (&target), c.sourcePort, 1);
            repaint();
            project->unwireConnection (previous, &target, c.sourcePort, 1, 0);
        }
    }
}

// Makes a connection for good. Both cards must have nodes. A refusal ends the drag, shows the
// reason and returns false; on success the drag is left for the caller to end.
bool NodeCanvas::connectPorts (NodeComponent* source, int sourcePort, NodeComponent* target, int targetPort)
{
    auto groupChange = false;

    if (project != nullptr)
    {
        // A drop on a group box is redirected to the input terminal inside the group, on its first
        // free port. The connection is then stored between the real nodes, and the cable at the
        // box is redrawn from it by rebuildGroupCables.
        if (dynamic_cast<GroupNodeComponent*> (target) != nullptr)
        {
            if (auto* terminal = findTerminalOfGroup (*target->getNode(), NodeType::groupInput))
            {
                if (auto* terminalComponent = findNodeComponent (terminal))
                {
                    target = terminalComponent;
                    targetPort = firstFreePort (terminal->inputConnections, false);
                    groupChange = true;
                }
            }
        }

        // The same redirection for the source side, through the group's output terminal.
        if (dynamic_cast<GroupNodeComponent*> (source) != nullptr)
        {
            if (auto* terminal = findTerminalOfGroup (*source->getNode(), NodeType::groupOutput))
            {
                if (auto* terminalComponent = findNodeComponent (terminal))
                {
                    source = terminalComponent;
                    sourcePort = firstFreePort (terminal->outputConnections, true);
                    groupChange = true;
                }
            }
        }
    }

    auto* sourceNode = source->getNode();
    auto* targetNode = target->getNode();

    if (isGroupLike (sourceNode) || isGroupLike (targetNode))
        groupChange = true;

    // A group input gives each new connection a port of its own, whichever one was dragged. With 0
    // and 1 in use the new cable leaves from 2. Group outputs do the same on their input side
    // below.
    if (sourceNode->getType() == NodeType::groupInput)
        sourcePort = firstFreePort (sourceNode->outputConnections, true);

    if (targetNode->getType() == NodeType::groupOutput)
        targetPort = firstFreePort (targetNode->inputConnections, false);

    // Checked again even after a preview, because the redirection above may have changed both
    // cards and ports.
    const auto check = checkConnection (source, sourcePort, target, targetPort);

    if (! check.allowed)
    {
        cancelCableDrag();
        showHint (check.message, true);
        return false;
    }

    const auto port = check.port;

    // Applies when a drop on a channel found them all taken. Comparing targetPort as well rules
    // out a drop aimed directly at the port just after the channels. Return cables move to their
    // new numbers first, since the new channel takes a number that a return may have held.
    if (auto* mixer = kindCast<MixerNode> (targetNode);
        mixer != nullptr && targetPort < mixer->channelCount && port == mixer->channelCount)
        moveMixerReturnCables (
            *mixer, mixer->growChannelCount (maxMixerChannels, [this] (const juce::Uuid& id)
                                             { return project != nullptr ? project->findNode (id) : nullptr; }));

    // The sidechain input takes one source at a time. Earlier ones are removed before the new
    // record is added, otherwise the new connection would be removed along with them.
    if (auto* effect = kindCast<PluginNode> (targetNode); effect != nullptr && effect->effect
                                                          && PluginNodeComponent::canSidechain (*effect) && port == 1
                                                          && project != nullptr)
        replaceSidechainSources (*targetNode);

    makeCable (source, sourcePort, target, port, check.portType, true);

    // The same record goes to both nodes, so the connection can be found from either end.
    const Connection record { sourceNode->getId(), targetNode->getId(), sourcePort, port };
    sourceNode->addOutputConnection (record);
    targetNode->addInputConnection (record);

    if (project != nullptr)
        project->wireConnection (sourceNode, targetNode, 0);

    // The new record may change the ports a group shows, so its terminal cards are refreshed
    // before the visibility rules run and the box's cables are rebuilt.
    if (groupChange)
    {
        for (auto& c : nodeComponents)
            if (dynamic_cast<GroupIONodeComponent*> (c.get()) != nullptr)
                c->refreshFromNode();

        updateCableHighlights();
        refreshGroupVisibility();
    }
    else
    {
        updateCableHighlights();
    }

    // Told last, when the cable, the records and the project wiring are all in place.
    callListeners (listeners, [sourceNode, targetNode] (Listener& l) { l.nodesConnected (sourceNode, targetNode); });
    return true;
}

// Redraws return cables on the port numbers they were given when the mixer grew. Only the drawing
// is handled here, and a return whose source has no card is skipped.
void NodeCanvas::moveMixerReturnCables (MixerNode& mixer, const std::vector<MixerNode::MovedReturn>& moved)
{
    auto* mixerComponent = findNodeComponent (&mixer);

    for (const auto& m : moved)
    {
        auto* source = project != nullptr ? findNodeComponent (project->findNode (m.sourceId)) : nullptr;

        if (source == nullptr || mixerComponent == nullptr)
            continue;

        removeConnection (source, mixerComponent, m.sourcePort, m.oldPort);
        addConnection (source, mixerComponent, m.newPort, m.sourcePort);
    }
}

void NodeCanvas::completeConnection (NodeComponent* target, int targetPort)
{
    // After a refusal connectPorts has already ended the drag and put up the reason. Returning
    // here keeps that hint on screen, as another cancel would hide it. A drop on the source card
    // itself simply ends the drag.
    if (dragCable != nullptr && target != nullptr && target != dragSource)
        if (! connectPorts (dragSource, dragSourcePort, target, targetPort))
            return;

    cancelCableDrag();
    repaint();
}

} // namespace kalvo
