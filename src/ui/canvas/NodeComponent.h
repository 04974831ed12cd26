#pragma once

#include "composition/nodes/CompositionNode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kalvo
{

class NodeCanvas;
class PluginNode;

/** The colour of a port type: MIDI, audio, control, or the unknown-port colour. */
juce::Colour portTypeColour (int portType);

/** A transformer that is switched off, or a plug-in node whose bypass is set. */
bool isNodeBypassed (const CompositionNode* node);

/** The card that stands for one graph node on the canvas: a rounded card with
    a coloured stripe, a title, status badges, input ports on the left edge,
    output ports on the right and a body that each node kind fills with its own
    live view.

    It turns mouse gestures into selection, node drags and cable drags, which it
    reports to the canvas through its Listener; it never changes the graph. The
    canvas scales it by the zoom about its top-left corner, so its own
    coordinates stay unscaled. Subclasses override the port counts and colours,
    the node colour, the body painter and the per-frame refresh.

    Message thread only; the painters read node state without the graph lock. */
class NodeComponent : public juce::Component, public juce::TooltipClient
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void nodeMoved (NodeComponent*) {}
        virtual void nodeSelected (NodeComponent*) {}
        virtual void nodeDoubleClicked (NodeComponent*) {}
        virtual void portDragStarted (NodeComponent*, int outputPort) {}
        /** position: in the parent's (canvas) coordinates. */
        virtual void portDragged (NodeComponent*, juce::Point<float>) {}
        virtual void portDragEnded (NodeComponent*, juce::Point<float>) {}
        /** The component's dropModifiers tell a Ctrl or Alt drop. */
        virtual void nodeDragEnded (NodeComponent*) {}
        virtual void nodeContextMenuRequested (NodeComponent*) {}
    };

    static constexpr int defaultWidth = 140, defaultHeight = 100;
    static constexpr float headerHeight = 24.0f;
    static constexpr float basePortHitRadius = 11.0f;
    static constexpr float activityDecayPerSecond = 2.1771207f;
    static constexpr int dragThresholdPixels = 5;

    /** The colours of lanes 0..3: the Pattern and Waveform playheads and those nodes' first four outputs. */
    static juce::Colour laneColour (int lane);

    /** node: not owned, may be null (every query then answers a neutral default). */
    explicit NodeComponent (CompositionNode* node);
    ~NodeComponent() override;

    CompositionNode* getNode() const noexcept { return node; }
    /** The title: the display name, else the name. */
    juce::String getTitle() const;

    void addListener (Listener*);
    void removeListener (Listener*);

    //==============================================================================
    // Ports (local, unscaled coordinates)
    virtual juce::Point<float> getInputPortPosition (int port) const;
    virtual juce::Point<float> getOutputPortPosition (int port) const;
    virtual int getNumInputs() const;
    virtual int getNumOutputs() const;
    virtual bool isOutputPortAvailable (int port) const;
    virtual juce::Colour getInputPortColour (int port) const;
    virtual juce::Colour getOutputPortColour (int port) const;
    /** "MIDI in 2", "Audio out", a mixer channel or the node's own port name. */
    juce::String getPortLabel (bool isInput, int port) const;

    /** The input whose centre is nearest (ties: the lowest); 0 with at most one input. */
    int findNearestInputPort (juce::Point<float> local) const;
    /** The nearest output within the port hit radius. */
    bool hitTestOutputPort (juce::Point<float> local, int* port) const;
    /** max(11, min(width / 3, 11 / min(zoom, 1))). */
    float getPortHitRadius() const;
    /** 11 / min(zoom, 1): how near the end of a dragged cable must be to an input. */
    float getInputPortHitRadius() const;

    //==============================================================================
    // State the canvas sets
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    void setConnectableInputs (std::vector<int> inputs);
    const std::vector<int>& getConnectableInputs() const noexcept { return connectableInputs; }
    /** true: every input connectable; false: none, and no drop target. */
    void setAllInputsConnectable (bool connectable);
    void setDropTargetInput (int input);
    int getDropTargetInput() const noexcept { return dropTargetInput; }
    /** True between the first move of a node drag and its release. */
    bool isBeingDragged() const noexcept { return dragging; }
    int getHoveredInput() const noexcept { return hoveredInput; }
    int getHoveredOutput() const noexcept { return hoveredOutput; }

    /** Modifier keys of the last node-drag release; 0 when it moved less than 5 px. */
    int dropModifiers = 0;
    /** Activity flash level 0..1; subclasses set it to 1 on new activity. */
    float activityPulse = 0.0f;
    /** Seconds since the previous frame, from the last tick. */
    float frameDelta = 1.0f / 60.0f;

    //==============================================================================
    /** Called by the canvas once per display frame (dt at most 0.1 s). */
    void tick (float dt);
    /** Polls the node; called from tick. The default does nothing. */
    virtual void refreshFromNode() {}
    virtual juce::Colour getNodeColour() const;
    /** Draws the node's live view inside the body rectangle. */
    virtual void paintBody (juce::Graphics&, juce::Rectangle<float> body);

    /** Accessibility press (select) and show-menu (select, then open). */
    void activateFromAccessibility (bool showMenu);

    NodeCanvas* findCanvas() const;
    /** The canvas zoom, 1 outside a canvas. */
    float getCanvasZoom() const;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void moved() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    juce::String getTooltip() override;

protected:
    /** The port y of one of n ports on the left or right edge. */
    float portY (int port, int numPorts) const;
    juce::Colour inputTypeColour (int port) const;

    CompositionNode* const node;
    PluginNode* const pluginNode;

private:
    /** The port on one side whose centre is nearest (ties: the lowest index), and its distance. */
    int nearestPort (juce::Point<float> local, bool inputs, float& distance) const;
    /** The card zoomed far out: its panel, a header band in the node's colour and the selection frame. */
    void paintPlain (juce::Graphics&);
    void paintBadges (juce::Graphics&, juce::Rectangle<float> card, juce::Colour stripe, juce::Colour background,
                      juce::Colour text);
    void paintPorts (juce::Graphics&);
    void paintHoverLabel (juce::Graphics&, juce::Rectangle<float> card, juce::Colour text);
    const juce::String& getOutputPairBadge();
    int inputTypeForLabel (int port) const;
    int outputTypeForLabel (int port) const;
    void updateHoveredPorts (juce::Point<float> local);
    /** Repaints when the title or a badge would change (the canvas otherwise draws the card's picture). */
    void refreshHeader();

    juce::String outputPairBadge;
    int cachedOutputBus = -1;
    bool cachedHasPairs = false;
    juce::ListenerList<Listener> listeners;
    bool selected = false;
    std::vector<int> connectableInputs;
    int dropTargetInput = -1;
    bool nodeDragArmed = false;
    bool cableDragActive = false;
    bool dragging = false;
    bool hovered = false;
    int hoveredInput = -1;
    int hoveredOutput = -1;
    juce::Point<int> dragStartPosition;

    struct HeaderState
    {
        juce::String title;
        bool frozen = false, bypassed = false;
        int outputBus = 0;
        bool hasPairs = false;
    };
    HeaderState shownHeader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeComponent)
};

} // namespace kalvo
