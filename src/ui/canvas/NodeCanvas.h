#pragma once

#include "ui/canvas/CanvasView.h"
#include "ui/canvas/ConnectionComponent.h"
#include "ui/canvas/NodeComponent.h"
#include "ui/widgets/UiFrameClock.h"
#include "composition/plugins/MixerNode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kalvo
{

class KalvoProject;
class MinimapOverlay;

/** The result of the port check: whether a connection may be made, the target
    port to use (the rules may move it), its port type and why it is refused. */
struct ConnectionCheck
{
    bool allowed = false;
    int port = 0;
    int portType = 0;
    juce::String message;
};

/** Where a node could go into a cable: its input and output ports, -1 when none. */
struct CableInsertionPlan
{
    bool possible = false;
    int inputPort = -1;
    int outputPort = -1;
};

/** A node's cables in and out, and whether they form a chain of one type
    (one cable in, at least one out, all of the in-cable's type). */
struct NodeConnections
{
    std::vector<ConnectionComponent*> inputs, outputs;
    bool singleTypeChain = false;
};

/** The zoomable surface on which the node graph is drawn and edited.

    It shows one card per node and one cable per connection, lets the user pan
    and zoom, select and move nodes, drag cables from outputs to inputs (with
    the port check), insert nodes into cables and lift them out, enter and
    leave groups, and drop MIDI and audio files. It does not own the graph: it
    reads and edits the nodes of the project and reports every decision that
    needs the rest of the application to its owner through Listener and the
    stored callbacks.

    Coordinates: node positions are in world units; a canvas pixel is
    zoom x world + offset, the zoom 0.25 to 4. Cards keep their natural size and
    are scaled by the zoom about their top-left corner.

    Message thread only. Nodes are read without the project's graph lock; the
    project's and the nodes' own operations lock where they need to. */
class NodeCanvas : public juce::Component,
                   public NodeComponent::Listener,
                   public ConnectionComponent::Listener,
                   public juce::FileDragAndDropTarget,
                   private UiFrameClock::Listener
{
public:
    /** What the canvas asks of its owner. Calls are synchronous, in registration order. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void selectionChanged (CompositionNode*) {}
        virtual void nodeDoubleClicked (CompositionNode*) {}
        /** One call per node the user asked to delete. */
        virtual void deleteNodes (CompositionNode*) {}
        /** A cable was removed by the user: undo this connection in the project and the nodes. */
        virtual void nodesDisconnected (CompositionNode* source, CompositionNode* target, int sourcePort,
                                        int targetPort)
        {
            juce::ignoreUnused (source, target, sourcePort, targetPort);
        }
        /** A connection was recorded in both nodes and wired. */
        virtual void nodesConnected (CompositionNode* source, CompositionNode* target)
        {
            juce::ignoreUnused (source, target);
        }
        /** A node drag ended. */
        virtual void canvasEdited (CompositionNode*) {}
        /** A right click on empty canvas, at this world position. */
        virtual void nodePickerRequested (juce::Point<float>) {}
        virtual void selectionCleared() {}
        virtual void connectNodeRequested (CompositionNode*) {}
        virtual void disconnectNodeRequested (CompositionNode*) {}
        virtual void nodeContextMenuRequested (CompositionNode*) {}
        /** A compound edit starts and ends: one undo step. */
        virtual void beginGesture() {}
        virtual void endGesture() {}
    };

    /** The command a key press means ("deleteNode", "resetView", ...), empty for none. */
    using CommandForKey = std::function<juce::String (const juce::KeyPress&)>;

    class ZoomPill;

    static constexpr int defaultWidth = 1600, defaultHeight = 1000;
    static constexpr double hintDurationMs = 2600.0;
    static constexpr double maxFrameStepSeconds = 0.1;
    /** While the transport stands still, a frame looks at no more cards and no
        more cables than this beyond those that move: a larger graph's are looked
        at in turn, so its idle frames cost no more than a small one's. */
    static constexpr size_t idleTicksPerFrame = 256;
    static constexpr float nodeHitMarginPixels = 8.0f;
    static constexpr float dropSpacingWorldUnits = 180.0f;
    static constexpr float cardGapWorldUnits = 20.0f;
    static constexpr float wheelZoomStep = 0.1f;
    static constexpr int maxMixerChannels = 16;

    /** project: not owned, may be null. commandForKey: the shortcut map's lookup. */
    explicit NodeCanvas (KalvoProject* project, CommandForKey commandForKey = {});
    ~NodeCanvas() override;

    void addListener (Listener*);
    void removeListener (Listener*);

    //==============================================================================
    // The owner's callbacks
    std::function<void (bool findMode)> onNodePaletteRequested;
    /** The view centre in world units and the zoom, for the project to keep. */
    std::function<void (juce::Point<float>, float)> onViewChanged;
    std::function<void (const juce::File&, juce::Point<float>)> onDroppedMidiFile;
    std::function<void (const juce::File&, juce::Point<float>)> onDroppedAudioFile;
    /** node: a Waveform (type 7). */
    std::function<void (const juce::File&, CompositionNode*)> onAudioDroppedOnWaveform;
    /** node: a Slicer (type 8); also REX loops, which the Slicer reads itself. */
    std::function<void (const juce::File&, CompositionNode*)> onAudioDroppedOnSlicer;
    /** A REX loop dropped on empty canvas or on a Waveform: for the REX loader, never the audio reader. */
    std::function<void (const juce::File&, juce::Point<float>)> onDroppedRexFile;

    //==============================================================================
    // View (all keep the zoom in 0.25..4)
    float getZoom() const noexcept { return view.zoom; }
    juce::Point<float> getViewOffset() const noexcept { return view.offset; }
    /** Zooms about a canvas pixel; nothing for a change below 0.001. */
    void setZoom (float zoom, juce::Point<float> anchor);
    /** False, changing nothing, while the canvas has no size. */
    bool setView (juce::Point<float> offset, float zoom);
    bool centreViewOn (juce::Point<float> world, float zoom);
    /** Keeps the zoom; used by the minimap. */
    void centreOn (juce::Point<float> world);
    void resetView();
    void fitView (bool selectionOnly);
    /** Pans, keeping the zoom, by the least move that shows the card whole, clear of the
        canvas's edges and of the zoom pill; true when the view moved. A card that was in
        view when the canvas shrinks is kept in view so (a panel opened beside or below). */
    bool keepInView (const NodeComponent&);
    void zoomToFit() { fitView (false); }
    void fitSelection() { fitView (true); }
    juce::Point<float> screenToWorld (juce::Point<float> pixel) const noexcept { return view.canvasToWorld (pixel); }
    juce::Point<float> getViewCentre() const noexcept;
    void toggleMinimap();
    bool isMinimapVisible() const noexcept { return minimapVisible; }
    void setPanMode (bool shouldPan);
    bool isPanMode() const noexcept { return panMode; }
    /** True after the first layout; the owner restores a saved view only then. */
    bool isLaidOut() const noexcept { return laidOut; }

    /** One line above the zoom pill for 2600 ms: plain colour for refusals, accent for guidance. */
    void showHint (const juce::String& text, bool plainColour);
    juce::Label& getHintLabel() noexcept { return hintLabel; }

    /** The per-frame work, run by the shared frame clock (timestamp in seconds). */
    void tickFrame (double timestampSeconds);
    /** The part of a frame while standing still with a large graph (see idleTicksPerFrame). */
    void tickIdleSlice (float dt);

    //==============================================================================
    // Node components and groups
    /** Creates the node's card; none for a Playhead or an unknown type. */
    void addNodeComponent (CompositionNode*);
    /** The same for a node just added: its card (and the node) moves into free space near where it was put. */
    void addNodeComponentInFreeSpace (CompositionNode*);
    /** While one lives, cards and cables added one by one (a patch, a paste) wait for
        one pass over the overlays and cables, and one announcement, when the last goes. */
    class ScopedBulkChange
    {
    public:
        explicit ScopedBulkChange (NodeCanvas&);
        ~ScopedBulkChange();

    private:
        NodeCanvas& canvas;

        JUCE_DECLARE_NON_COPYABLE (ScopedBulkChange)
    };

    /** Cards for the nodes, in order, then a cable for each output connection one
        of them records to another of them: a whole graph at once, with one pass
        over the cables at the end (a load, an undo, a patch). */
    void addNodesWithCables (const std::vector<CompositionNode*>& nodes);
    NodeComponent* findNodeComponent (const CompositionNode*) const;
    /** The first visible card whose drawn bounds, grown by 8 pixels, hold the canvas pixel. */
    NodeComponent* findNodeAt (juce::Point<float>) const;
    /** Removes the node's card and every cable attached to it. */
    void removeNodeComponent (CompositionNode*);
    /** Removes every card and cable; no listener is told. */
    void clear();
    const std::vector<std::unique_ptr<NodeComponent>>& getNodeComponents() const noexcept { return nodeComponents; }
    void refreshGroupVisibility();
    /** Moves the card's node to the free place nearest its position, at least
        cardGapWorldUnits from every other card and cable shown. */
    void moveIntoFreeSpace (NodeComponent&);
    /** Every card shown that covers one before it (in node order) moves into free space. */
    void spreadOverlappingCards();
    void enterGroupView (const juce::String& groupId);
    void exitGroupView();
    const juce::String& getCurrentGroupId() const noexcept { return currentGroupId; }

    //==============================================================================
    // Selection
    void selectOnly (NodeComponent*);
    void addToSelection (NodeComponent*);
    void removeFromSelection (NodeComponent*);
    void clearSelection();
    bool isSelected (const NodeComponent*) const;
    const std::vector<NodeComponent*>& getSelection() const noexcept { return selection; }
    NodeComponent* getPrimarySelection() const noexcept { return primarySelection; }
    /** Brings every cable's highlight, zoom and path up to date. */
    void updateCableHighlights();

    //==============================================================================
    // Cables and connecting
    /** A cable for a connection both nodes already record (target port before source port). */
    void addConnection (NodeComponent* source, NodeComponent* target, int targetPort, int sourcePort);
    /** A cable for each recorded connection of the node whose other end has a card and no cable yet. */
    void addCablesForConnections (CompositionNode* node);
    void removeConnection (NodeComponent* source, NodeComponent* target, int sourcePort, int targetPort);
    void removeConnectionsBetween (NodeComponent* source, NodeComponent* target);
    /** Redraws the bus-return cables a growing Mixer moved to new ports. */
    void moveMixerReturnCables (MixerNode& mixer, const std::vector<MixerNode::MovedReturn>& moved);
    ConnectionCheck checkConnection (NodeComponent* source, int sourcePort, NodeComponent* target,
                                     int targetPort) const;
    void cancelCableDrag();
    bool isDraggingCable() const noexcept { return dragCable != nullptr; }
    ConnectionComponent* getDragCable() const noexcept { return dragCable.get(); }
    const std::vector<std::unique_ptr<ConnectionComponent>>& getCables() const noexcept { return cables; }
    const std::vector<std::unique_ptr<ConnectionComponent>>& getGroupCables() const noexcept { return groupCables; }
    /** The smallest port >= 0 no record of the list uses (as source port for outputs, target port for inputs). */
    static int firstFreePort (const std::vector<Connection>& records, bool outputs);

    //==============================================================================
    // Cable insertion and lift-out
    ConnectionComponent* findCableUnderNode (NodeComponent*) const;
    NodeConnections getConnectionsOf (NodeComponent*) const;
    CableInsertionPlan planCableInsertion (NodeComponent*, ConnectionComponent*) const;
    bool insertNodeIntoCable (NodeComponent*, ConnectionComponent*);
    bool liftNodeOutOfChain (NodeComponent*);

    //==============================================================================
    MinimapOverlay& getMinimap() noexcept { return *minimap; }
    ZoomPill& getZoomPill() noexcept { return *zoomPill; }
    KalvoProject* getProject() const noexcept { return project; }
    bool isFileDragHovering() const noexcept { return fileDragHover; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float scaleFactor) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // NodeComponent::Listener
    void nodeMoved (NodeComponent*) override;
    void nodeSelected (NodeComponent*) override;
    void nodeDoubleClicked (NodeComponent*) override;
    void portDragStarted (NodeComponent*, int outputPort) override;
    void portDragged (NodeComponent*, juce::Point<float>) override;
    void portDragEnded (NodeComponent*, juce::Point<float>) override;
    void nodeDragEnded (NodeComponent*) override;
    void nodeContextMenuRequested (NodeComponent*) override;

    // ConnectionComponent::Listener
    void cableRemoveRequested (ConnectionComponent*) override;

private:
    void frameTick() override;
    bool wantsFrameTick() override;

    struct InputHit
    {
        NodeComponent* component = nullptr;
        int port = 0;
    };

    void applyView();
    void commonViewUpdate();
    void refreshZoomPill();
    void updateHighlightFlags (const std::vector<std::unique_ptr<ConnectionComponent>>&);
    void recomputeHighlightsAndPill();
    void notifySelectionChanged (NodeComponent*);
    bool isComponentVisibleAt (const NodeComponent&) const;
    void applyVisibilityRules();
    void rebuildGroupCables();
    void deleteCablesTouching (NodeComponent*);
    /** The card's node moves to the free place nearest it among the given cards' world bounds. */
    void placeClearOf (NodeComponent&, const std::vector<juce::Rectangle<float>>& others);
    static juce::Rectangle<float> worldBoundsOf (const NodeComponent&);
    ConnectionComponent& makeCable (NodeComponent* source, int sourcePort, NodeComponent* target, int targetPort,
                                    int portType, bool listen);

    std::optional<InputHit> findInputPortAt (juce::Point<float>) const;
    void updateCableDrag (juce::Point<float>);
    void dropCableDrag (juce::Point<float>);
    void completeConnection (NodeComponent* target, int targetPort);
    bool connectPorts (NodeComponent* source, int sourcePort, NodeComponent* target, int targetPort);
    CompositionNode* findTerminalOfGroup (const CompositionNode& group, int terminalType) const;
    void replaceSidechainSources (CompositionNode& target);

    /** The card alone, placed and shown (hidden outside the current group). */
    NodeComponent* createCard (CompositionNode*);
    void bringOverlaysToFront();
    void announceAdded (const juce::String& what);

    struct SavedMixerChannel;
    SavedMixerChannel saveMixerChannel (NodeComponent* destination, int port) const;
    static void restoreMixerChannel (const SavedMixerChannel&);

    /** Where a card shows whole in a canvas of that size: inside the margins, above the zoom pill. */
    static juce::Rectangle<float> cardAreaFor (juce::Rectangle<int> size);
    /** The cables shown that do not end at the card, as boxes of their stretches in world units. */
    void appendCableStretches (const NodeComponent& card, std::vector<juce::Rectangle<float>>& boxes) const;
    juce::Rectangle<float> canvasBoundsOf (const NodeComponent&) const;
    void paintGroupBanner (juce::Graphics&);
    void paintFileDropOverlay (juce::Graphics&);

    KalvoProject* const project;
    CommandForKey commandForKey;
    std::vector<std::unique_ptr<NodeComponent>> nodeComponents;
    std::unordered_map<const CompositionNode*, NodeComponent*> cardsByNode; // the cards above, by their node
    std::vector<std::unique_ptr<ConnectionComponent>> cables;
    NodeComponent* primarySelection = nullptr;
    std::vector<NodeComponent*> selection;
    bool selecting = false;
    bool marqueeActive = false;
    juce::Point<float> marqueeStart, marqueeEnd;
    std::unique_ptr<ConnectionComponent> dragCable;
    NodeComponent* dragSource = nullptr;
    int dragSourcePort = 0;
    juce::ListenerList<Listener> listeners;
    juce::String currentGroupId;
    CanvasView savedOuterView;
    std::vector<std::unique_ptr<ConnectionComponent>> groupCables;
    bool fileDragHover = false;
    CanvasView view;
    CanvasView lastReportedView;
    bool laidOut = false;
    juce::Rectangle<int> lastLaidOutBounds;
    bool panning = false;
    bool panMode = false;
    juce::Point<float> lastPanPosition;
    juce::Label hintLabel;
    double hintHideTime = 0.0;
    double lastFrameTime = 0.0;
    // Standing still with more than idleTicksPerFrame: where the turn has got to, and what moves.
    size_t idleNodeCursor = 0, idleCableCursor = 0;
    std::vector<juce::Component::SafePointer<NodeComponent>> animatingNodes;
    std::vector<juce::Component::SafePointer<ConnectionComponent>> animatingCables;
    std::unordered_set<const juce::Component*> tickedThisFrame; // of an idle slice
    std::unique_ptr<MinimapOverlay> minimap;
    bool minimapVisible = true;
    std::unique_ptr<ZoomPill> zoomPill;
    int paintedThemeId = -1;
    int bulkDepth = 0, addedInBulk = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeCanvas)
};

} // namespace kalvo
