#pragma once

#include "ui/canvas/NodeCanvas.h"

#include <vector>

namespace kalvo
{

class CanvasGraph;
class KalvoProject;
class StatusSink;
class UndoController;

/** Connecting and disconnecting from the keyboard and the node menu: the
    connect menu lists every target a node's outputs fit (plain, sidechain
    and MIDI inputs of effects), once per output, and the disconnect menu
    every connection in and out; a chosen entry is applied by the ids it
    names. It also takes the canvas's reports of cables drawn and removed,
    wiring and unwiring them in the project. Each change is an undo step.

    Message thread only. */
class ConnectionActions : public NodeCanvas::Listener
{
public:
    struct ConnectChoice
    {
        juce::String label;
        juce::Uuid target;
        int sourcePort = 0, targetPort = 0;
    };

    struct DisconnectChoice
    {
        juce::String label;
        juce::Uuid source, target;
        int sourcePort = 0, targetPort = 0;
    };

    /** None is owned; all outlive this. */
    ConnectionActions (CanvasGraph& graph, UndoController& undo, StatusSink& status);
    ~ConnectionActions() override;

    /** Sorted by output port, then by label. */
    std::vector<ConnectChoice> collectConnectChoices (CompositionNode* source) const;
    std::vector<DisconnectChoice> collectDisconnectChoices (CompositionNode* node) const;
    void applyConnectChoice (const juce::Uuid& source, const ConnectChoice& choice);
    void applyDisconnectChoice (const DisconnectChoice& choice);

    // NodeCanvas::Listener
    void nodesConnected (CompositionNode* source, CompositionNode* target) override;
    void nodesDisconnected (CompositionNode* source, CompositionNode* target, int sourcePort, int targetPort) override;
    /** The connect menu at the node's card. */
    void connectNodeRequested (CompositionNode* source) override;
    /** The disconnect menu at the node's card. */
    void disconnectNodeRequested (CompositionNode* node) override;

private:
    CanvasGraph& graph;
    KalvoProject& project;
    NodeCanvas& canvas;
    UndoController& undo;
    StatusSink& status;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ConnectionActions)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionActions)
};

} // namespace kalvo
