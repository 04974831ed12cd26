/*
 * Splices a node into an existing cable and lifts one out of a chain again, joining its neighbours
 * directly. Both edits follow one order: check that the change fits, copy what is needed from the
 * old cables, remove them, then connect anew through `portDragStarted` and `completeConnection`.
 * Settings of a mixer channel at the far end are saved before the removal and written back, so
 * they outlast the change of cable. Listeners see a begin and an end of gesture around the whole
 * edit.
 */
#include "ui/canvas/NodeCanvas.h"
#include "ui/canvas/ListenerCalls.h"
#include "composition/plugins/MixerNode.h"

namespace kalvo
{

namespace
{
// 49 samples make 48 equal steps, so both cable ends (t = 0 and t = 1) and the exact middle (24 /
// 48) are tested.
constexpr int cableSamplesForNodeSearch = 49;
} // namespace

// Settings of one mixer input, held while its cable is swapped. The mixer is not owned, and a null
// one means there is nothing to restore.
struct NodeCanvas::SavedMixerChannel
{
    MixerNode* mixer = nullptr;
    int channel = -1;
    MixerChannelState state;
};

// Must run before the cable is removed. A destination that is no mixer yields the default value,
// which `restoreMixerChannel` ignores, so callers need not check the node's kind.
NodeCanvas::SavedMixerChannel NodeCanvas::saveMixerChannel (NodeComponent* destination, int port) const
{
    SavedMixerChannel saved;

    if (destination != nullptr)
        if (auto* mixer = kindCast<MixerNode> (destination->getNode()))
            saved = { mixer, port, mixer->getChannelState (port) };

    return saved;
}

void NodeCanvas::restoreMixerChannel (const SavedMixerChannel& saved)
{
    if (saved.mixer == nullptr || saved.channel < 0)
        return;

    auto& m = *saved.mixer;
    const auto port = saved.channel;
    m.setChannelVolumeDb (port, saved.state.volumeDb);
    m.setChannelPan (port, saved.state.pan);
    m.setChannelMuted (port, saved.state.muted);
    m.setChannelSoloed (port, saved.state.soloed);
    m.setChannelName (port, saved.state.name);
    m.setChannelSendLevel (port, 0, saved.state.bfx1Send);
    m.setChannelSendLevel (port, 1, saved.state.bfx2Send);
}

//==============================================================================
ConnectionComponent* NodeCanvas::findCableUnderNode (NodeComponent* n) const
{
    if (n == nullptr || n->getNode() == nullptr)
        return nullptr;

    // Card bounds and sampled cable points are compared in the canvas's own coordinates, hence
    // `getLocalPoint` below.
    const auto r = n->getBoundsInParent().toFloat();
    const auto centre = r.getCentre();
    ConnectionComponent* best = nullptr;
    auto bestDistance = std::numeric_limits<float>::max();

    for (const auto& owned : cables)
    {
        auto* cable = owned.get();
        auto* s = cable->getSource();
        auto* d = cable->getDestination();

        // Cables already joined to `n` are skipped, since a node can't be spliced between itself
        // and a neighbour.
        if (s == nullptr || d == nullptr || s->getNode() == nullptr || d->getNode() == nullptr || cable->hasLooseEnd()
            || s == n || d == n)
            continue;

        const auto from = s->getBoundsInParent().toFloat().getCentre();
        const auto to = d->getBoundsInParent().toFloat().getCentre();

        for (int i = 0; i < cableSamplesForNodeSearch; ++i)
        {
            const auto t = (float) i / (float) (cableSamplesForNodeSearch - 1);
            const auto onCable = cable->pointAlongCable (t);
            // A point at the exact origin is taken as "no curve to sample" and replaced by the
            // straight line between the card centres: from (0, 0) to (200, 100), t = 0.5 gives
            // (100, 50).
            const auto p = onCable.isOrigin() ? from + (to - from) * t : getLocalPoint (cable, onCable);

            if (! r.contains (p))
                continue;

            // The sample nearest the card's centre wins, not the first cable touched. On a tie the
            // earlier cable stays, as the comparison is strict.
            if (const auto distance = p.getDistanceFrom (centre); distance < bestDistance)
            {
                bestDistance = distance;
                best = cable;
            }
        }
    }

    return best;
}

// Collects the cables attached at both ends. The pointers belong to `cables`, so the result must
// not be used once those cables are removed.
NodeConnections NodeCanvas::getConnectionsOf (NodeComponent* n) const
{
    NodeConnections result;

    if (n == nullptr || n->getNode() == nullptr)
        return result;

    for (const auto& cable : cables)
    {
        if (cable->hasLooseEnd())
            continue;

        if (cable->getDestination() == n && cable->getSource() != nullptr)
            result.inputs.push_back (cable.get());
        else if (cable->getSource() == n && cable->getDestination() != nullptr)
            result.outputs.push_back (cable.get());
    }

    // True for one cable in, at least one out, and all of the same port type. With no input the
    // flag is already false, so the `&&` in the loop never reaches `front()` on an empty list.
    result.singleTypeChain = result.inputs.size() == 1 && ! result.outputs.empty();

    for (auto* out : result.outputs)
        result.singleTypeChain = result.singleTypeChain && out->getPortType() == result.inputs.front()->getPortType();

    return result;
}

// Changes nothing: it looks for the first input and first output of `n` that carry the cable's
// type. Both must be found, or `possible` stays false.
CableInsertionPlan NodeCanvas::planCableInsertion (NodeComponent* n, ConnectionComponent* cable) const
{
    CableInsertionPlan plan;

    if (n == nullptr || cable == nullptr || cable->hasLooseEnd())
        return plan;

    auto* a = cable->getSource();
    auto* b = cable->getDestination();

    if (a == nullptr || b == nullptr || a->getNode() == nullptr || b->getNode() == nullptr || n == a || n == b
        || n->getNode() == nullptr)
        return plan;

    const auto type = cable->getPortType();

    for (int i = 0; i < n->getNumInputs() && plan.inputPort < 0; ++i)
    {
        // The check may answer with another port than the one asked for, so a port counts only
        // when the answer names that same port and type.
        const auto check = checkConnection (a, cable->getSourcePort(), n, i);

        if (check.allowed && check.port == i && check.portType == type)
            plan.inputPort = i;
    }

    for (int i = 0; i < n->getNumOutputs() && plan.outputPort < 0; ++i)
        if (n->getNode()->getOutputPortType (i) == type
            && checkConnection (n, i, b, cable->getDestinationPort()).allowed)
            plan.outputPort = i;

    plan.possible = plan.inputPort >= 0 && plan.outputPort >= 0;
    return plan;
}

bool NodeCanvas::insertNodeIntoCable (NodeComponent* n, ConnectionComponent* cable)
{
    const auto plan = planCableInsertion (n, cable);

    if (! plan.possible)
    {
        showHint ("This node can't go into that cable", true);
        return false;
    }

    // Copied now because the cable must not be touched after `cableRemoveRequested`.
    auto* a = cable->getSource();
    auto* b = cable->getDestination();
    const auto sourcePort = cable->getSourcePort(), targetPort = cable->getDestinationPort();
    const auto saved = saveMixerChannel (b, targetPort);

    callListeners (listeners, [] (Listener& l) { l.beginGesture(); });
    // Ends the gesture on leaving the function, after the last connection is made.
    const juce::ScopeGuard endGesture { [this] { callListeners (listeners, [] (Listener& l) { l.endGesture(); }); } };

    cableRemoveRequested (cable);

    portDragStarted (a, sourcePort);
    completeConnection (n, plan.inputPort);

    // The channel gets its settings back before the new cable reaches `b`.
    restoreMixerChannel (saved);

    portDragStarted (n, plan.outputPort);
    completeConnection (b, targetPort);

    showHint ("Inserted " + n->getTitle() + " into the cable", false);
    return true;
}

bool NodeCanvas::liftNodeOutOfChain (NodeComponent* n)
{
    const auto connections = getConnectionsOf (n);

    // Also turns down a node with no cable out, or whose outgoing cables differ in type from the
    // incoming one.
    if (! connections.singleTypeChain)
    {
        showHint ("Only a node with one cable in can be lifted out of a chain", true);
        return false;
    }

    auto* upstream = connections.inputs.front()->getSource();
    const auto upstreamPort = connections.inputs.front()->getSourcePort();

    struct Destination
    {
        NodeComponent* component;
        int port;
        SavedMixerChannel saved;
    };

    // One entry per outgoing cable, so a fan-out survives: A to n to B and C becomes A to B and A
    // to C.
    std::vector<Destination> destinations;

    for (auto* out : connections.outputs)
        destinations.push_back ({ out->getDestination(), out->getDestinationPort(),
                                  saveMixerChannel (out->getDestination(), out->getDestinationPort()) });

    callListeners (listeners, [] (Listener& l) { l.beginGesture(); });
    const juce::ScopeGuard endGesture { [this] { callListeners (listeners, [] (Listener& l) { l.endGesture(); }); } };

    for (auto* out : connections.outputs)
        cableRemoveRequested (out);

    // Last use of the collected cables; from here on only the copied ports and cards are used.
    cableRemoveRequested (connections.inputs.front());

    for (const auto& d : destinations)
    {
        restoreMixerChannel (d.saved);
        portDragStarted (upstream, upstreamPort);
        completeConnection (d.component, d.port);
    }

    showHint ("Lifted " + n->getTitle() + " out; the cable is reconnected", false);
    return true;
}

} // namespace kalvo
