#pragma once

#include "ui/canvas/CableGeometry.h"
#include "ui/canvas/CachedPathFill.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

class NodeComponent;

/** One cable of the canvas: a cubic curve from an output port to an input port,
    coloured by its port type, dimmed or emphasised by the canvas selection and
    the pointer, dashed for control cables, with an arrow near its end and a
    dot that shows activity flowing from the source node. The same class draws
    the cable that follows the pointer during a drag (a loose end, no
    destination).

    The component covers the cable's bounding box in the canvas but takes mouse
    events only near the curve. The canvas owns it, sets its ends, type, scale
    and highlight flags and calls its tick. Message thread only. */
class ConnectionComponent : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A right click or a double click on the cable. */
        virtual void cableRemoveRequested (ConnectionComponent*) = 0;
    };

    ConnectionComponent();
    ~ConnectionComponent() override;

    void setSource (NodeComponent* component, int outputPort);
    /** Also clears the loose end. */
    void setDestination (NodeComponent* component, int inputPort);
    /** position: in the parent's (canvas) coordinates. */
    void setLooseEnd (juce::Point<float> position);
    /** Recomputes the bounds and the path from the ends and repaints. */
    void updateBounds();

    NodeComponent* getSource() const noexcept { return source; }
    NodeComponent* getDestination() const noexcept { return destination; }
    int getSourcePort() const noexcept { return sourcePort; }
    int getDestinationPort() const noexcept { return destinationPort; }
    bool hasLooseEnd() const noexcept { return looseEnd; }
    juce::Point<float> getLooseEndPoint() const noexcept { return looseEndPoint; }

    void setPortType (int type) noexcept { portType = type; }
    int getPortType() const noexcept { return portType; }
    /** The scale of the line widths; the canvas keeps it equal to its zoom. */
    void setThickness (float newThickness);
    float getThickness() const noexcept { return thickness; }
    /** Sets both highlight flags; true when either changed (then the cable repaints). */
    bool setHighlight (bool anySelection, bool touchesSelection);
    bool getAnySelection() const noexcept { return anySelection; }
    bool getTouchesSelection() const noexcept { return touchesSelection; }
    bool isHovered() const noexcept { return hovered; }
    bool hasValidSamples() const noexcept { return samplesValid; }
    float getActivity() const noexcept { return activity; }
    float getFlowPhase() const noexcept { return flowPhase; }

    /** Advances the flow dot; true when dirtyArea (local) needs repainting. */
    bool tick (float dt);
    juce::Rectangle<int> getDirtyArea() const noexcept { return dirtyArea; }
    /** Whether its flow still shows or its source still sends: the next frames should tick it. */
    bool isAnimating() const noexcept;

    /** The point at fraction t of the cable's length (local), (0, 0) without samples. */
    juce::Point<float> pointAlongCable (float t) const;
    const juce::Path& getPath() const noexcept { return path; }

    void addListener (Listener*);
    void removeListener (Listener*);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

private:
    struct Ends
    {
        juce::Point<float> start, end;
        bool startLow = false, endLow = false;
    };

    /** The two ends in the space of target (the parent or this component). */
    bool computeEnds (const juce::Component& target, Ends& ends) const;
    void rebuildPath();
    float flowSpeed() const noexcept;
    float dotRadius() const noexcept;

    NodeComponent* source = nullptr;
    NodeComponent* destination = nullptr;
    int sourcePort = 0;
    int destinationPort = 0;
    bool looseEnd = false;
    bool hovered = false;
    bool anySelection = false;
    bool touchesSelection = false;
    juce::Point<float> looseEndPoint;
    int portType = 0;
    float thickness = 1.0f;
    juce::Path path;
    juce::ListenerList<Listener> listeners;
    CableGeometry::Samples samples {};
    bool samplesValid = false;
    float flowPhase = 0.0f;
    /** Below this the flow does not show. */
    static constexpr float activityShownAbove = 0.01f;
    float activity = 0.0f;
    juce::Rectangle<int> dirtyArea;
    juce::Path dashedPath; // the stroke's outline: dashed for control cables, solid for the rest
    float dashedPathWidth = 0.0f;
    bool dashDirty = true;
    CachedPathFill strokeFill; // the outline as the renderer rasterised it
    juce::RectangleList<int> runs; // the curve's pixels when zoomed far out
    bool runsValid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionComponent)
};

} // namespace kalvo
