#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

class CompositionNode;
class KalvoProject;
class MixerNode;
class NodeCanvas;

/** The project's node graph and the canvas that shows it, changed in step: a
    node goes into the project with its card and out with it, a connection is
    recorded in both nodes, wired and drawn as one, and the canvas is built
    again from the project after a load or an undo. It keeps the project's
    Mixer node, which every graph ends in.

    Every action of the window that changes the graph goes through here, so
    what depends on the graph's nodes (the editor panel, the master key boxes)
    hears of it in one place.

    Message thread only. */
class CanvasGraph
{
public:
    /** Neither is owned; both outlive this. */
    CanvasGraph (KalvoProject& project, NodeCanvas& canvas);

    /** A node went. */
    std::function<void()> onNodeRemoved;
    /** The project's contents were replaced (a load, an undo, a new project) and the canvas built
        again, or the canvas caught up with nodes added behind it (syncCanvasWithProject). */
    std::function<void()> onGraphReplaced;
    /** The project is about to be cleared (a new project, or before a load): what records from
        its tracks finishes first. */
    std::function<void()> beforeProjectCleared;
    /** The project was cleared (a new project, or before a load), just before onGraphReplaced. */
    std::function<void()> onProjectCleared;
    /** Tracks are about to go or be made anew (a node removed, the project cleared or
        restored): what shows them lets go of them first. */
    std::function<void()> onTracksGoing;

    KalvoProject& getProject() const noexcept { return project; }
    NodeCanvas& getCanvas() const noexcept { return canvas; }

    //==============================================================================
    // The Mixer
    MixerNode* getMixerNode() const noexcept { return mixerNode; }
    /** Finds the project's Mixer, or adds one right of the canvas's middle. */
    void createMixerNode();
    static bool isMixer (const CompositionNode* node) noexcept;

    //==============================================================================
    // Placing and naming new nodes
    /** Right of the selected node, or staggered from (100, 150) by the number of nodes. */
    juce::Point<float> getNewNodePosition() const;
    /** The type name and the count of names that start with it, plus one. */
    juce::String makeUniqueNodeName (const juce::String& typeName) const;
    /** The nodes of the canvas's selection, in its order. */
    std::vector<CompositionNode*> getSelectedNodes() const;
    /** A new node joins the group the canvas shows, when it shows one. */
    void assignNodeToCurrentGroup (CompositionNode* node);

    //==============================================================================
    // Nodes and connections
    /** The node's card first, then the project takes the node; false (and no card) when it refused. */
    CompositionNode* addNode (std::unique_ptr<CompositionNode> node);
    /** The same, the card (and the node) moved into free space near where it was put. */
    CompositionNode* addNodeInFreeSpace (std::unique_ptr<CompositionNode> node);
    /** The node's card, then the node. */
    void removeNode (CompositionNode* node);
    /** The Mixer forgets the channels the node feeds (their settings), so that later connections find them free. */
    void forgetMixerChannelsOf (const CompositionNode& node);
    /** Records, wires and draws one connection. */
    void addWiredConnection (CompositionNode* source, int sourcePort, CompositionNode* target, int targetPort);
    /** A port-0 connection. */
    void connectNodes (CompositionNode* source, CompositionNode* target);
    /** To the lowest free Mixer channel (growing the Mixer when all are taken), or the shown group's
        output; nothing without a Mixer. An effect wakes the nodes that play into it. */
    void connectToMixer (CompositionNode* node);
    /** To the lowest free input of the shown group's Group Output. */
    void connectToGroupOutput (CompositionNode* node);
    /** What the canvas shows after a connection: the Mixer's size and the cable highlights. */
    void updateRoutingAfterConnect (CompositionNode* source, CompositionNode* target);
    /** The Mixer grows to newCount channels; its bus-return cables move with their inputs. */
    void growMixer (int newCount);

    //==============================================================================
    // The whole graph
    /** Cards and cables for the project's nodes and connections; the Mixer found again. */
    void rebuildCanvasFromProject();
    /** Empties the canvas and the project. */
    void clearProject();
    /** Before the project's tracks are replaced from elsewhere (an undo's restore): onTracksGoing. */
    void tracksAboutToGo();
    /** Adds the cards and cables missing for the project's nodes and connections, then the
        panels follow (onGraphReplaced). */
    void syncCanvasWithProject();
    /** Applies the project's saved view once the canvas has a size, trying on the message queue until then. */
    void restoreCanvasViewport (int attemptsLeft);

private:
    KalvoProject& project;
    NodeCanvas& canvas;
    MixerNode* mixerNode = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CanvasGraph)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CanvasGraph)
};

} // namespace kalvo
