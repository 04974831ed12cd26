/*
 * Draws a cable and keeps its geometry, caches and activity dot in step. Setters for the ends lead
 * to updateBounds, which measures the curve in the parent's space, places the component, then has
 * rebuildPath build the same curve in local space and sample it. A changed path invalidates two
 * caches that paint refills when needed: the stroke outline (dashDirty) and the far-out pixel runs
 * (runsValid). Between these changes tick moves the dot along the samples and leaves in dirtyArea
 * the part to repaint.
 */
#include "ui/canvas/ConnectionComponent.h"
#include "ui/canvas/CanvasView.h"
#include "ui/canvas/ListenerCalls.h"
#include "ui/canvas/NodeComponent.h"

#include <cmath>

namespace kalvo
{

namespace
{
// Fractions of the cable's length: the arrow's tip sits at the first, and the step from the second
// to the first gives its direction.
constexpr float arrowTipAt = 0.94f, arrowBaseAt = 0.91f;
constexpr float outlineTolerance = 0.3f;

/** The same outline in straight lines: filling it each frame then needs no curve subdivision. */
juce::Path flattened (const juce::Path& outline)
{
    juce::Path lines;

    for (juce::PathFlatteningIterator it (outline, {}, outlineTolerance); it.next();)
    {
        // Index 0 marks the first line of a sub-path, so each dash stays an outline of its own
        // instead of being joined to the one before.
        if (it.subPathIndex == 0 || lines.isEmpty())
            lines.startNewSubPath (it.x1, it.y1);

        lines.lineTo (it.x2, it.y2);

        if (it.closesSubPath)
            lines.closeSubPath();
    }

    return lines;
}
// A port less than this far above its card's lower edge counts as low: on a card 110 high, one at
// y = 95 does, since 95 > 90.
constexpr float bottomPortBand = 20.0f;

/** The curve as one-pixel runs (rows or columns of pixels): filling rectangles needs no edge table. */
juce::RectangleList<int> pixelRuns (const juce::Path& curve)
{
    juce::RectangleList<int> runs;
    juce::Rectangle<int> run;

    // Grows the current run while pixels stay in its row or column, else stores it and starts
    // another. A lone pixel may grow either way. Pixels (3,5), (4,5), (5,5), (6,6) give a run 3
    // wide and a new one at (6,6). A repeated pixel lies inside the run and adds nothing.
    const auto plot = [&] (int x, int y)
    {
        if (! run.isEmpty())
        {
            if (run.getHeight() == 1 && y == run.getY() && x >= run.getX() - 1 && x <= run.getRight())
            {
                run = run.getUnion ({ x, y, 1, 1 });
                return;
            }

            if (run.getWidth() == 1 && x == run.getX() && y >= run.getY() - 1 && y <= run.getBottom())
            {
                run = run.getUnion ({ x, y, 1, 1 });
                return;
            }

            runs.addWithoutMerging (run);
        }

        run = { x, y, 1, 1 };
    };

    for (juce::PathFlatteningIterator it (curve, {}, 0.5f); it.next();)
    {
        // As many steps as the longer axis has pixels, rounded up, so that neighbouring samples
        // are at most a pixel apart on each axis and leave no gap: 10.2 across and 4 down takes
        // 11. At least one step avoids dividing by zero on a line without length.
        const auto steps =
            juce::jmax (1, (int) std::ceil (juce::jmax (std::abs (it.x2 - it.x1), std::abs (it.y2 - it.y1))));

        for (int i = 0; i <= steps; ++i)
        {
            const auto t = (float) i / (float) steps;
            plot ((int) std::floor (it.x1 + (it.x2 - it.x1) * t), (int) std::floor (it.y1 + (it.y2 - it.y1) * t));
        }
    }

    // The last run is still pending, as plot stores a run when the next one starts.
    if (! run.isEmpty())
        runs.addWithoutMerging (run);

    return runs;
}
} // namespace

ConnectionComponent::ConnectionComponent()
{
    setInterceptsMouseClicks (true, false);
    // A cable draws only inside its bounds (the margin holds the stroke, arrow and dot).
    // Unclipped, the canvas skips the clip region and the pass over every later card
    // that JUCE makes for each clipped child.
    setPaintingIsUnclipped (true);
}

ConnectionComponent::~ConnectionComponent() = default;

void ConnectionComponent::setSource (NodeComponent* component, int outputPort)
{
    source = component;
    sourcePort = outputPort;
    updateBounds();
}

void ConnectionComponent::setDestination (NodeComponent* component, int inputPort)
{
    destination = component;
    destinationPort = inputPort;
    looseEnd = false;
    updateBounds();
}

// A destination set earlier stays stored, but computeEnds ignores it while the end is loose.
void ConnectionComponent::setLooseEnd (juce::Point<float> position)
{
    looseEnd = true;
    looseEndPoint = position;
    updateBounds();
}

// Marks the outline stale but neither moves nor repaints the cable: the margin takes the new value
// at the next updateBounds.
void ConnectionComponent::setThickness (float newThickness)
{
    if (newThickness != thickness)
    {
        thickness = newThickness;
        dashDirty = true;
    }
}

bool ConnectionComponent::setHighlight (bool any, bool touches)
{
    if (any == anySelection && touches == touchesSelection)
        return false;

    anySelection = any;
    touchesSelection = touches;
    dashDirty = true;
    repaint();
    return true;
}

// Fails, leaving ends untouched, without a source or when the far end is neither loose nor
// attached. Port positions are local to their cards, so the low flags are decided there, before
// conversion to target.
bool ConnectionComponent::computeEnds (const juce::Component& target, Ends& ends) const
{
    if (source == nullptr || (! looseEnd && destination == nullptr))
        return false;

    const auto out = source->getOutputPortPosition (sourcePort);
    ends.start = target.getLocalPoint (source, out);
    ends.startLow = out.y > (float) source->getHeight() - bottomPortBand;

    if (looseEnd)
    {
        // The loose point is already in the parent's coordinates and needs converting just for the
        // cable's own space.
        ends.end = getParentComponent() == &target ? looseEndPoint
                                                   : target.getLocalPoint (getParentComponent(), looseEndPoint);
        ends.endLow = false;
    }
    else
    {
        const auto in = destination->getInputPortPosition (destinationPort);
        ends.end = target.getLocalPoint (destination, in);
        ends.endLow = in.y > (float) destination->getHeight() - bottomPortBand;
    }

    return true;
}

void ConnectionComponent::updateBounds()
{
    auto* parent = getParentComponent();
    Ends ends;

    if (parent == nullptr || ! computeEnds (*parent, ends))
        return;

    const auto box = CableGeometry::buildPath (ends.start, ends.end, ends.startLow, ends.endLow).getBounds();
    // The margin grows with the line scale but stays at 8 or more: thickness 0.5 gives 5 and so 8,
    // thickness 2 gives 14.
    const auto m = juce::jmax (6.0f * thickness + 2.0f, 8.0f);
    setBounds ((int) (box.getX() - m), (int) (box.getY() - m), (int) (box.getWidth() + 2.0f * m) + 1,
               (int) (box.getHeight() + 2.0f * m) + 1);

    // Has to follow setBounds: the local path depends on where the component now lies.
    rebuildPath();
    repaint();
}

void ConnectionComponent::rebuildPath()
{
    Ends ends;

    if (! computeEnds (*this, ends))
        return;

    auto rebuilt = CableGeometry::buildPath (ends.start, ends.end, ends.startLow, ends.endLow);

    // A pan moves the cable and both its ends by whole pixels: its drawing stays valid.
    if (rebuilt == path && ! path.isEmpty())
        return;

    path = std::move (rebuilt);
    samplesValid = CableGeometry::resample (path, samples);
    dashDirty = true;
    runsValid = false;
}

juce::Point<float> ConnectionComponent::pointAlongCable (float t) const
{
    return samplesValid ? CableGeometry::pointAlong (samples, t) : juce::Point<float>();
}

// Cable lengths per unit of dt, so a long and a short cable take equally long: 1.25 units for type
// 0, 2 for most others, about 3.3 for type 2.
float ConnectionComponent::flowSpeed() const noexcept { return portType == 0 ? 0.8f : (portType == 2 ? 0.3f : 0.5f); }

float ConnectionComponent::dotRadius() const noexcept { return juce::jlimit (1.2f, 3.0f, 1.8f * thickness); }

bool ConnectionComponent::isAnimating() const noexcept
{
    return activity > activityShownAbove || (source != nullptr && source->activityPulse > activityShownAbove);
}

bool ConnectionComponent::tick (float dt)
{
    if (source == nullptr || source->getNode() == nullptr || looseEnd)
        return false;

    // At rest with a quiet source nothing shows: the flow's place does not matter.
    if (activity <= activityShownAbove && source->activityPulse <= activityShownAbove)
    {
        activity = 0.0f;
        return false;
    }

    // Kept so that the step on which the activity sinks below the threshold still asks for a
    // repaint, which erases the dot.
    const auto before = activity;
    const auto oldPoint = pointAlongCable (flowPhase);
    // Eases towards the source's pulse independently of the frame rate: dt = 1/30 closes 10% of
    // the gap, and two steps of 1/60 close the same 10%.
    activity += (source->activityPulse - activity) * (1.0f - std::pow (0.9f, 30.0f * dt));
    flowPhase = std::fmod (flowPhase + flowSpeed() * dt, 1.0f);

    // Activity and phase have advanced by now even if nothing is repainted. The selection test
    // matches the one in paint that hides the dot on dimmed cables.
    if (! samplesValid || (before <= activityShownAbove && activity <= activityShownAbove)
        || (anySelection && ! touchesSelection && ! hovered))
        return false;

    const auto newPoint = pointAlongCable (flowPhase);
    const auto q = dotRadius() + 2.0f;
    // Covers the dot's old and new places, rounded outwards, so the old one is erased too. With x
    // going from 10 to 14 and q = 3.8, it spans 6 to 18. When the phase wraps, it stretches
    // between both ends of the cable.
    const auto left = std::floor (juce::jmin (oldPoint.x, newPoint.x) - q);
    const auto top = std::floor (juce::jmin (oldPoint.y, newPoint.y) - q);
    const auto right = std::ceil (juce::jmax (oldPoint.x, newPoint.x) + q);
    const auto bottom = std::ceil (juce::jmax (oldPoint.y, newPoint.y) + q);
    dirtyArea = juce::Rectangle<int> ((int) left, (int) top, (int) (right - left), (int) (bottom - top));
    return true;
}

void ConnectionComponent::addListener (Listener* l) { listeners.add (l); }
void ConnectionComponent::removeListener (Listener* l) { listeners.remove (l); }

void ConnectionComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    dashDirty = true;
    repaint();
}

void ConnectionComponent::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    dashDirty = true;
    repaint();
}

void ConnectionComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        callListeners (listeners, [this] (Listener& l) { l.cableRemoveRequested (this); });
}

void ConnectionComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    callListeners (listeners, [this] (Listener& l) { l.cableRemoveRequested (this); });
}

// Both the point and the path are local, so no conversion is needed.
bool ConnectionComponent::hitTest (int x, int y)
{
    return CableGeometry::hitTest (path, { (float) x, (float) y }, thickness);
}

void ConnectionComponent::paint (juce::Graphics& g)
{
    if (path.isEmpty())
        return;

    const auto emphasised = hovered || touchesSelection || looseEnd;
    const auto alpha = emphasised ? 0.95f : (anySelection ? 0.24f : 0.58f);
    const auto width = juce::jmax ((emphasised ? 2.2f : 1.5f) * thickness, 1.0f);
    const auto colour = portTypeColour (portType).withAlpha (alpha);

    g.setColour (colour);

    // Zoomed far out a cable is a line of pixels, kept until its path changes.
    if (! looseEnd && ! CanvasView::showsDetail (thickness))
    {
        if (! runsValid)
        {
            runs = pixelRuns (path);
            runsValid = true;
        }

        g.fillRectList (runs);
        return;
    }

    // The outline of the stroke is kept until the path, the width or the highlight changes.
    if (dashDirty || width != dashedPathWidth)
    {
        dashedPath.clear();

        if (portType == 2)
        {
            const float dashes[] = { 6.0f * thickness, 4.0f * thickness };
            juce::PathStrokeType (width).createDashedStroke (dashedPath, path, dashes, 2);
        }
        else
        {
            juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
                .createStrokedPath (dashedPath, path);
        }

        dashedPath = flattened (dashedPath);
        dashedPathWidth = width;
        dashDirty = false;
        // The cached fill belongs to the previous outline and must go with it.
        strokeFill.reset();
    }

    strokeFill.fill (g, dashedPath);

    // Without samples pointAlongCable gives (0, 0), which would put the arrow in the component's
    // corner.
    if (destination != nullptr && ! looseEnd && ! samplesValid)
        return;

    if (destination != nullptr && ! looseEnd && emphasised)
    {
        const auto tip = pointAlongCable (arrowTipAt);
        const auto base = pointAlongCable (arrowBaseAt);
        const auto angle = std::atan2 (tip.y - base.y, tip.x - base.x);
        const auto s = juce::jlimit (3.0f, 7.0f, 5.0f * thickness);

        // Built pointing right with its tip at the origin, so rotating first and translating
        // second turns it about the tip.
        juce::Path chevron;
        chevron.startNewSubPath (-s, -0.55f * s);
        chevron.lineTo (0.0f, 0.0f);
        chevron.lineTo (-s, 0.55f * s);
        chevron.applyTransform (juce::AffineTransform::rotation (angle).translated (tip));
        g.strokePath (chevron, juce::PathStrokeType (juce::jmax (thickness, 1.0f)));
    }

    if (samplesValid && activity > activityShownAbove && ! looseEnd && (! anySelection || emphasised))
    {
        const auto centre = pointAlongCable (flowPhase);
        const auto q = dotRadius();
        g.setColour (portTypeColour (portType).withAlpha (juce::jmin (activity, 0.85f)));
        g.fillEllipse (centre.x - q, centre.y - q, 2.0f * q, 2.0f * q);
    }
}

} // namespace kalvo
