/*
 * Turns menu choices and canvas reports into connections between nodes, keeping the project's
 * wiring, the cables and the undo history in step. A request method collects the choices, shows
 * them in an asynchronous menu and hands the picked entry to the matching apply method, which
 * looks the nodes up again by id, since they may have gone while the menu was open. Both apply
 * methods pass through nodesConnected or nodesDisconnected, the handlers the canvas also calls, so
 * routing and announcements are shared. Port numbers matter throughout: port 1 of an effect that
 * can sidechain is its sidechain, which moves its MIDI input to port 2.
 */
#include "ui/window/ConnectionActions.h"

#include "base/Logger.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "composition/nodes/PortType.h"
#include "core/project/KalvoProject.h"
#include "ui/canvas/PluginNodeComponent.h"
#include "ui/window/CanvasGraph.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

#include <set>
#include <tuple>

namespace kalvo
{

namespace
{
// Nodes of these types skip the port type comparison in collectConnectChoices, so they are offered
// whatever the other side carries.
bool isGroupLike (const CompositionNode& n)
{
    const auto t = n.getType();
    return t == NodeType::group || t == NodeType::groupInput || t == NodeType::groupOutput;
}

// A MIDI effect is ruled out even when its effect flag is set. The null test comes first, as nodes
// that are not plug-ins have no plug-in node to ask.
bool isSidechainCapable (const CompositionNode& n)
{
    auto* p = n.asPluginNode();
    return p != nullptr && p->effect && ! p->midiEffect && PluginNodeComponent::canSidechain (*p);
}

// Gives a port even for a node that takes no MIDI, so callers test isMidiCapable first.
int midiInPortOf (const CompositionNode& n) { return isSidechainCapable (n) ? 2 : 1; }

/** As the card shows it: an effect of one output pair whose plug-in takes MIDI. */
bool isMidiCapable (const CompositionNode& n)
{
    auto* p = n.asPluginNode();
    return p != nullptr && p->hasMidiInputPort();
}

/** 1 sidechain, 2 MIDI in, 0 plain. */
int connectionKind (const CompositionNode& target, int targetPort)
{
    // The sidechain test comes first. An effect with both inputs gives kind 1 for port 1 and kind
    // 2 for port 2; one with MIDI only gives kind 2 for port 1. Port 1 of a node with neither,
    // such as a mixer's second channel, is plain.
    if (targetPort == 1 && isSidechainCapable (target))
        return 1;
    if (isMidiCapable (target) && targetPort == midiInPortOf (target))
        return 2;
    return 0;
}
}


ConnectionActions::ConnectionActions (CanvasGraph& g, UndoController& u, StatusSink& s)
    : graph (g), project (g.getProject()), canvas (g.getCanvas()), undo (u), status (s)
{
    canvas.addListener (this);
}

// The canvas outlives this object, so it must forget the listener before the object goes.
ConnectionActions::~ConnectionActions() { canvas.removeListener (this); }

//==============================================================================
void ConnectionActions::nodesConnected (CompositionNode* source, CompositionNode* target)
{
    // Routing is updated before the snapshot is pushed, so that the undo step holds the finished
    // connection.
    graph.updateRoutingAfterConnect (source, target);

    if (source != nullptr && target != nullptr)
        status.announce (source->name + " connected to " + target->name);

    undo.pushUndoSnapshot();
}

void ConnectionActions::nodesDisconnected (CompositionNode* source, CompositionNode* target, int sourcePort,
                                           int targetPort)
{
    if (source == nullptr || target == nullptr)
        return;

    if (target->asPluginNode() != nullptr)
        target->reset();

    // Both ports are needed to pick out the connection, as two nodes can be joined more than once:
    // output 0 can feed an effect's port 0 and also its sidechain on port 1.
    project.unwireConnection (source, target, sourcePort, targetPort);
    canvas.updateCableHighlights();

    undo.pushUndoSnapshot();
    status.setStatus ("Disconnected: " + source->name + " -> " + target->name);
    status.announce ("Disconnected " + source->name + " from " + target->name);
}

//==============================================================================
std::vector<ConnectionActions::ConnectChoice> ConnectionActions::collectConnectChoices (CompositionNode* source) const
{
    std::vector<ConnectChoice> choices;
    auto* sourceComponent = source != nullptr ? canvas.findNodeComponent (source) : nullptr;

    // Without a card on the canvas or without outputs there is nothing to connect from, and the
    // empty list tells the caller so.
    if (sourceComponent == nullptr || sourceComponent->getNumOutputs() <= 0)
        return choices;

    const auto sourceGroupLike = isGroupLike (*source);
    // Connections already made, keyed by kind rather than by target port. An output that feeds a
    // mixer's channel 3 is stored as kind 0, so the plain entry for that output and mixer is left
    // out, whichever channel it would have got.
    std::set<std::tuple<int, juce::String, int>> existing;

    for (const auto& c : source->outputConnections)
        if (auto* t = project.findNode (c.targetId))
            existing.insert ({ connectionKind (*t, c.targetPort), c.targetId.toString(), c.sourcePort });

    const auto groupId = canvas.getCurrentGroupId();

    for (const auto& owned : project.getNodes())
    {
        auto* target = owned.get();
        auto* targetComponent = canvas.findNodeComponent (target);

        if (target == source || targetComponent == nullptr || targetComponent->getNumInputs() <= 0)
            continue;

        // Inside a group only its members and the group node itself qualify. At the top level,
        // where the group id is empty, nodes without a group and group nodes do.
        if (groupId.isNotEmpty() ? (target->groupId != groupId && target->getId().toString() != groupId)
                                 : (target->groupId.isNotEmpty() && target->getType() != NodeType::group))
            continue;

        const auto targetId = target->getId().toString();

        for (int i = 0; i < sourceComponent->getNumOutputs(); ++i)
        {
            const auto portType = source->getOutputPortType (i);
            // Equal port types fit, group nodes fit anything, and a control output also fits a
            // target that accepts a sequencer, whatever its input type.
            const auto compatible = portType == target->getInputType() || sourceGroupLike || isGroupLike (*target)
                                    || (portType == portControl && target->acceptsSequencer());

            // Port 0 is provisional in a plain entry: applyConnectChoice settles the real port for
            // control outputs and mixers. One audio output can give two entries for the same
            // effect, this one and the sidechain's.
            if (compatible && existing.count ({ 0, targetId, i }) == 0)
                choices.push_back ({ target->name, target->getId(), i, 0 });

            if (isSidechainCapable (*target) && portType == portAudio && existing.count ({ 1, targetId, i }) == 0)
                choices.push_back (
                    { target->name + juce::String::fromUTF8 (" \xe2\x80\x94 Sidechain"), target->getId(), i, 1 });

            // Unlike the plain entry, this one already names its final port: 2 on an effect with a
            // sidechain, else 1.
            if (isMidiCapable (*target) && portType == portMidi && existing.count ({ 2, targetId, i }) == 0)
                choices.push_back ({ target->name + juce::String::fromUTF8 (" \xe2\x80\x94 MIDI in"), target->getId(),
                                     i, midiInPortOf (*target) });
        }
    }

    // Labels that differ only in case, or not at all, keep the order of the project's nodes, so
    // the menu does not shuffle between openings.
    std::stable_sort (choices.begin(), choices.end(),
                      [] (const auto& a, const auto& b)
                      {
                          if (a.sourcePort != b.sourcePort)
                              return a.sourcePort < b.sourcePort;
                          return a.label.compareIgnoreCase (b.label) < 0;
                      });
    return choices;
}

void ConnectionActions::connectNodeRequested (CompositionNode* source)
{
    // The list is also empty for a null source or one without a card, so beyond the check both
    // exist.
    auto choices = collectConnectChoices (source);
    if (choices.empty())
        return;

    auto* sourceComponent = canvas.findNodeComponent (source);
    auto menu = std::make_shared<juce::PopupMenu>();
    const auto numOutputs = sourceComponent->getNumOutputs();

    if (numOutputs > 1)
    {
        for (int port = 0; port < numOutputs; ++port)
        {
            juce::PopupMenu sub;
            // Item ids are positions in the whole list plus one, also inside a submenu, because
            // the menu answers 0 when dismissed. The entry at index 4 has id 5 under whichever
            // output it appears, and the callback takes one off again.
            for (size_t k = 0; k < choices.size(); ++k)
                if (choices[k].sourcePort == port)
                    sub.addItem ((int) k + 1, choices[k].label);

            if (sub.getNumItems() > 0)
            {
                auto title = source->getOutputPortName (port);
                menu->addSubMenu (title.isNotEmpty() ? title : "Port " + juce::String (port + 1), sub);
            }
        }
    }
    else
    {
        for (size_t k = 0; k < choices.size(); ++k)
            menu->addItem ((int) k + 1, choices[k].label);
    }

    // The answer comes after this method has returned, perhaps when this object or the source is
    // gone. The callback therefore holds a weak reference, the source's id, and its own copies of
    // the choices and the menu pointer.
    menu->showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (sourceComponent),
        [safe = juce::WeakReference<ConnectionActions> (this), sourceId = source->getId(), choices, menu] (int result)
        {
            if (safe != nullptr && result > 0 && (size_t) result <= choices.size())
                safe->applyConnectChoice (sourceId, choices[(size_t) result - 1]);
        });
}

void ConnectionActions::applyConnectChoice (const juce::Uuid& sourceId, const ConnectChoice& choice)
{
    auto* source = project.findNode (sourceId);
    auto* target = project.findNode (choice.target);

    if (source == nullptr || target == nullptr || canvas.findNodeComponent (source) == nullptr
        || canvas.findNodeComponent (target) == nullptr)
        return;

    // Port 1 alone does not mean a sidechain: on an effect that cannot sidechain it is the MIDI
    // input, and earlier connections there must stay.
    const auto sidechain = choice.targetPort == 1 && isSidechainCapable (*target);
    auto targetPort = choice.targetPort;

    // Control into a target that accepts a sequencer goes to port 1 when its card has two or more
    // inputs, else to port 0.
    if (targetPort == 0 && source->getOutputPortType (choice.sourcePort) == portControl && target->acceptsSequencer())
        targetPort = canvas.findNodeComponent (target)->getNumInputs() >= 2 ? 1 : 0;

    if (sidechain)
    {
        // A sidechain takes one source, so the earlier one is removed from canvas and project
        // before the new one is wired. The loop runs over a copy because the connections change
        // under it.
        const auto inputs = target->inputConnections;
        for (const auto& c : inputs)
            if (c.targetPort == 1)
                if (auto* previous = project.findNode (c.sourceId))
                {
                    canvas.removeConnection (canvas.findNodeComponent (previous), canvas.findNodeComponent (target),
                                             c.sourcePort, 1);
                    project.unwireConnection (previous, target, c.sourcePort, 1);
                }
    }

    // A mixer ignores the port in the choice and takes its lowest free channel. With four channels
    // and 0, 1 and 3 in use, the port is 2. With all four in use it is 4, the old count, and the
    // mixer is grown first. At the channel limit the method leaves without connecting anything.
    if (CanvasGraph::isMixer (target))
    {
        auto* mixer = kindCast<MixerNode> (target);
        const auto used = mixer->collectConnectedPorts();
        targetPort = -1;

        for (int c = 0; c < mixer->channelCount; ++c)
            if (used.count (c) == 0)
            {
                targetPort = c;
                break;
            }

        if (targetPort < 0)
        {
            if (mixer->channelCount >= MixerNode::maxChannels)
                return;

            targetPort = mixer->channelCount;
            graph.growMixer (MixerNode::maxChannels);
        }
    }

    // The connection is made before nodesConnected runs, since that updates the routing that
    // follows from it.
    graph.addWiredConnection (source, choice.sourcePort, target, targetPort);
    canvas.updateCableHighlights();
    nodesConnected (source, target);
    undo.pushUndoSnapshot();
    KALVO_LOG_INFO ("Connected %s (port %d) -> %s (keyboard)", source->name.toRawUTF8(), choice.sourcePort,
                    target->name.toRawUTF8());
}

std::vector<ConnectionActions::DisconnectChoice>
    ConnectionActions::collectDisconnectChoices (CompositionNode* node) const
{
    std::vector<DisconnectChoice> choices;
    if (node == nullptr)
        return choices;

    // The name is that of the source's output in both directions, so the loop over inputs passes
    // the other node. An unnamed port adds nothing to the label.
    const auto withPort = [] (const CompositionNode& source, int port)
    {
        const auto name = source.getOutputPortName (port);
        return name.isNotEmpty() ? " (" + name + ")" : juce::String();
    };

    for (const auto& c : node->outputConnections)
        if (auto* target = project.findNode (c.targetId))
            choices.push_back (
                { juce::String::fromUTF8 ("\xe2\x86\x92 ") + target->name + withPort (*node, c.sourcePort),
                  node->getId(), target->getId(), c.sourcePort, c.targetPort });

    // Incoming entries still store the real source first, so applyDisconnectChoice need not know
    // from which end the menu was opened.
    for (const auto& c : node->inputConnections)
        if (auto* source = project.findNode (c.sourceId))
            choices.push_back (
                { juce::String::fromUTF8 ("\xe2\x86\x90 ") + source->name + withPort (*source, c.sourcePort),
                  source->getId(), node->getId(), c.sourcePort, c.targetPort });

    return choices;
}

void ConnectionActions::disconnectNodeRequested (CompositionNode* node)
{
    if (node == nullptr)
        return;

    auto choices = collectDisconnectChoices (node);
    if (choices.empty())
    {
        status.setStatus ("No connections");
        return;
    }

    auto menu = std::make_shared<juce::PopupMenu>();
    for (size_t k = 0; k < choices.size(); ++k)
        menu->addItem ((int) k + 1, choices[k].label);

    menu->showMenuAsync (juce::PopupMenu::Options().withTargetComponent (canvas.findNodeComponent (node)),
                         [safe = juce::WeakReference<ConnectionActions> (this), choices, menu] (int result)
                         {
                             if (safe != nullptr && result > 0 && (size_t) result <= choices.size())
                                 safe->applyDisconnectChoice (choices[(size_t) result - 1]);
                         });
}

void ConnectionActions::applyDisconnectChoice (const DisconnectChoice& choice)
{
    auto* source = project.findNode (choice.source);
    auto* target = project.findNode (choice.target);
    if (source == nullptr || target == nullptr)
        return;

    // Takes the cable off the canvas; nodesDisconnected then undoes the wiring in the project.
    // Both get the same two ports, so other connections between these nodes stay.
    canvas.removeConnection (canvas.findNodeComponent (source), canvas.findNodeComponent (target), choice.sourcePort,
                             choice.targetPort);
    nodesDisconnected (source, target, choice.sourcePort, choice.targetPort);
    undo.pushUndoSnapshot();
    KALVO_LOG_INFO ("Disconnected %s (port %d) -> %s (port %d) (keyboard)", source->name.toRawUTF8(), choice.sourcePort,
                    target->name.toRawUTF8(), choice.targetPort);
}

} // namespace kalvo
