/*
 * Manages the canvas's view, its layout and its animation from frame to frame. A view change sets
 * the offset and zoom, then applyView moves the cards to match, updates the cables and reports the
 * new view to the owner. Layout pins the minimap, zoom pill and hint to the canvas, and pans if
 * the new size would cut off a selected card that was in view. The frame clock drives tickFrame,
 * which advances the visible cards and the connected cables together in a small graph or during
 * playback, and in turns when a large graph stands still.
 */
#include "ui/canvas/NodeCanvas.h"

#include "core/project/KalvoProject.h"
#include "ui/canvas/MinimapOverlay.h"
#include "ui/canvas/NodeCanvasZoomPill.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <algorithm>
#include <cmath>

namespace kalvo
{

namespace
{
constexpr int pillWideWidth = 466, pillWideHeight = 40, pillNarrowMaxWidth = 254, pillNarrowHeight = 72;
constexpr int edgeMargin = 12;
constexpr int hintMaxWidth = 620, hintHeight = 30, hintGapAbovePill = 50;
constexpr int minimapInset = 8;
constexpr float reportedOffsetEpsilon = 0.01f, reportedZoomEpsilon = 0.0001f;

int pillWidthFor (int canvasWidth)
{
    // The wide pill needs a canvas of at least 466 + 24 = 490 pixels. At 489 the width drops to
    // 254, and below 278 it shrinks with the canvas.
    return canvasWidth - 2 * edgeMargin >= pillWideWidth
               ? pillWideWidth
               : juce::jmin (canvasWidth - 2 * edgeMargin, pillNarrowMaxWidth);
}

int pillHeightFor (int canvasWidth)
{
    // The narrow width never exceeds 254, so comparing with the wide width is enough to tell the
    // two layouts apart.
    return pillWidthFor (canvasWidth) == pillWideWidth ? pillWideHeight : pillNarrowHeight;
}
} // namespace

NodeCanvas::NodeCanvas (KalvoProject* p, CommandForKey lookup) : project (p), commandForKey (std::move (lookup))
{
    setWantsKeyboardFocus (true);
    setTitle ("Composition Canvas");
    setDescription ("Node graph for building compositions");

    // resized() uses the minimap and the pill without a null check, so both must exist before
    // setSize below.
    minimap = std::make_unique<MinimapOverlay> (this);
    addAndMakeVisible (*minimap);
    zoomPill = std::make_unique<ZoomPill> (this);
    addAndMakeVisible (*zoomPill);

    hintLabel.setInterceptsMouseClicks (false, false);
    hintLabel.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    hintLabel.setJustificationType (juce::Justification::centred);
    addChildComponent (hintLabel);

    setSize (defaultWidth, defaultHeight);
    resized();
    // The layout just done used only the default size. Clearing the flag makes isLaidOut() wait
    // for the next one.
    laidOut = false;

    UiFrameClock::Pump::instance().addListener (this, UiFrameClock::frameHz);
}

NodeCanvas::~NodeCanvas()
{
    // Leaving the clock first keeps frames from reaching members that are being destroyed. Cables
    // go before the cards they point to as source and destination.
    UiFrameClock::Pump::instance().removeListener (this);
    dragCable.reset();
    groupCables.clear();
    cables.clear();

    for (auto& c : nodeComponents)
        c->removeListener (this);

    nodeComponents.clear();
    zoomPill.reset();
    minimap.reset();
}

void NodeCanvas::addListener (Listener* l)
{
    if (! listeners.contains (l))
        listeners.add (l);
}

void NodeCanvas::removeListener (Listener* l) { listeners.remove (l); }

//==============================================================================
juce::Point<float> NodeCanvas::getViewCentre() const noexcept
{
    return view.viewCentre ((float) getWidth(), (float) getHeight());
}

void NodeCanvas::setZoom (float zoom, juce::Point<float> anchor)
{
    if (view.zoomAbout (zoom, anchor))
        commonViewUpdate();
}

bool NodeCanvas::setView (juce::Point<float> offset, float zoom)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return false;

    view.zoom = CanvasView::clampZoom (zoom);
    view.offset = offset;
    commonViewUpdate();
    return true;
}

bool NodeCanvas::centreViewOn (juce::Point<float> world, float zoom)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return false;

    view = CanvasView::centredOn (world, zoom, (float) getWidth(), (float) getHeight());
    commonViewUpdate();
    return true;
}

void NodeCanvas::centreOn (juce::Point<float> world)
{
    // The zoom stays the same, so the pill is not refreshed here.
    view = CanvasView::centredOn (world, view.zoom, (float) getWidth(), (float) getHeight());
    applyView();
    repaint();
}

void NodeCanvas::resetView()
{
    view = {};
    commonViewUpdate();
}

void NodeCanvas::fitView (bool selectionOnly)
{
    if (selectionOnly && selection.empty())
        return;

    std::optional<juce::Rectangle<float>> box;

    for (const auto& c : nodeComponents)
    {
        auto* node = c->getNode();

        if (node == nullptr || ! c->isVisible() || (selectionOnly && ! isSelected (c.get())))
            continue;

        // Cards keep their natural size and are only scaled for drawing, so their width and height
        // are already world units.
        const juce::Rectangle<float> r (node->posX, node->posY, (float) c->getWidth(), (float) c->getHeight());
        box = box.has_value() ? box->getUnion (r) : r;
    }

    // With no card to show, the box is still unset and CanvasView::fit gets it that way.
    view = CanvasView::fit (box, (float) getWidth(), (float) getHeight());
    applyView();
    refreshZoomPill();
    repaint();
}

void NodeCanvas::commonViewUpdate()
{
    applyView();
    refreshZoomPill();
    repaint();
}

void NodeCanvas::applyView()
{
    const auto visibleArea = getLocalBounds();

    for (auto& c : nodeComponents)
    {
        auto* node = c->getNode();

        // While a card is being dragged, the drag decides its position.
        if (node == nullptr || c->isBeingDragged())
            continue;

        const auto at = view.worldToCanvas ({ node->posX, node->posY });
        const juce::Point<int> position ((int) at.x, (int) at.y);

        // JUCE calls moved() only when the position changes. After a zoom a card can land on the
        // same whole pixel, so it is called by hand to let the card follow the view.
        if (c->getPosition() != position)
            c->setTopLeftPosition (position);
        else
            c->moved();

        // Only cards in view keep their images, so zooming in and panning around never piles them up.
        if (! visibleArea.intersects (c->getBoundsInParent()))
            if (auto* image = c->getCachedComponentImage())
                image->releaseResources();
    }

    updateCableHighlights();

    // Views inside a group are not reported. The comparison is with the last reported view, not
    // the previous one, so many tiny steps add up until they pass the threshold.
    if (onViewChanged && currentGroupId.isEmpty()
        && (std::abs (view.offset.x - lastReportedView.offset.x) > reportedOffsetEpsilon
            || std::abs (view.offset.y - lastReportedView.offset.y) > reportedOffsetEpsilon
            || std::abs (view.zoom - lastReportedView.zoom) > reportedZoomEpsilon))
    {
        // Stored before the call, so a callback that applies the same view again does not cause
        // another report.
        lastReportedView = view;
        onViewChanged (getViewCentre(), view.zoom);
    }
}

void NodeCanvas::refreshZoomPill()
{
    if (zoomPill != nullptr)
        zoomPill->refresh();
}

void NodeCanvas::toggleMinimap()
{
    minimapVisible = ! minimapVisible;
    refreshZoomPill();
    minimap->setVisible (minimapVisible);
    repaint();
}

void NodeCanvas::setPanMode (bool shouldPan)
{
    panMode = shouldPan;
    setMouseCursor (panMode ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    refreshZoomPill();
}

//==============================================================================
juce::Rectangle<float> NodeCanvas::cardAreaFor (juce::Rectangle<int> size)
{
    auto area = size.withZeroOrigin().reduced (edgeMargin);
    // On a canvas of 1600 x 1000 the pill is 40 high, so cards may use 12 to 1588 across and 12 to
    // 936 down. On a canvas too low for this the area is empty, and keepInView does nothing.
    area.setBottom (size.getHeight() - pillHeightFor (size.getWidth()) - 2 * edgeMargin);
    return area.toFloat();
}

juce::Rectangle<float> NodeCanvas::canvasBoundsOf (const NodeComponent& card) const
{
    const auto world = worldBoundsOf (card);
    return world.isEmpty() ? world
                           : juce::Rectangle<float> (view.worldToCanvas (world.getTopLeft()),
                                                     view.worldToCanvas (world.getBottomRight()));
}

bool NodeCanvas::keepInView (const NodeComponent& card)
{
    const auto area = cardAreaFor (getLocalBounds());
    const auto box = canvasBoundsOf (card);

    if (! laidOut || area.isEmpty() || box.isEmpty() || ! card.isVisible())
        return false;

    const auto offset = view.offsetShowing (box, area);
    if (offset == view.offset)
        return false;

    view.offset = offset;
    commonViewUpdate();
    return true;
}

void NodeCanvas::resized()
{
    // A selected card in view stays in view as panels beside or below take room.
    const auto* selected = primarySelection;
    // The component already has its new size here, so the old area comes from lastLaidOutBounds,
    // which must be read before it is overwritten below. On the first layout there is no old area
    // and nothing is kept in view.
    const auto selectedWasShown = laidOut && selected != nullptr && selected->isVisible()
                                  && cardAreaFor (lastLaidOutBounds).contains (canvasBoundsOf (*selected));
    laidOut = true;
    lastLaidOutBounds = getLocalBounds();
    const auto w = getWidth(), h = getHeight();

    minimap->setTopLeftPosition (minimapInset, minimapInset);
    minimap->toFront (false);

    const auto pillWidth = pillWidthFor (w);
    const auto pillHeight = pillHeightFor (w);
    zoomPill->setBounds (w - pillWidth - edgeMargin, h - pillHeight - edgeMargin, pillWidth, pillHeight);
    zoomPill->toFront (false);

    // At a height of 1000 with the wide pill, the hint spans 910 to 940 and the pill starts at
    // 948, leaving a gap of 8.
    hintLabel.setBounds (juce::jmax (edgeMargin, (w - hintMaxWidth) / 2), h - pillHeight - hintGapAbovePill,
                         juce::jmin (w - 2 * edgeMargin, hintMaxWidth), hintHeight);

    if (selectedWasShown && ! cardAreaFor (lastLaidOutBounds).contains (canvasBoundsOf (*selected)))
        keepInView (*selected);

    updateCableHighlights();
}

void NodeCanvas::showHint (const juce::String& text, bool plainColour)
{
    hintLabel.setText (text, juce::dontSendNotification);
    hintLabel.setColour (juce::Label::backgroundColourId, KalvoTheme::surface());
    hintLabel.setColour (juce::Label::outlineColourId, KalvoTheme::textTint12());
    hintLabel.setColour (juce::Label::textColourId, plainColour ? KalvoTheme::text() : KalvoTheme::accent());
    // An empty text hides the hint at once.
    hintLabel.setVisible (text.isNotEmpty());
    hintLabel.toFront (false);
    hintHideTime = juce::Time::getMillisecondCounterHiRes() + hintDurationMs;
}

void NodeCanvas::frameTick() { tickFrame (juce::Time::getMillisecondCounterHiRes() / 1000.0); }

bool NodeCanvas::wantsFrameTick() { return UiFrameClock::isShowing (*this); }

void NodeCanvas::tickFrame (double timestamp)
{
    // A hint stays up during a cable drag even when its time has run out, and goes on the first
    // frame after the drag.
    if (hintLabel.isVisible() && dragCable == nullptr && juce::Time::getMillisecondCounterHiRes() > hintHideTime)
        hintLabel.setVisible (false);

    // The first frame has no predecessor and counts as 1/60 s. The cap below keeps animations from
    // leaping ahead after a long pause between frames.
    auto dt = lastFrameTime > 0.0 ? timestamp - lastFrameTime : 1.0 / 60.0;
    lastFrameTime = timestamp;
    dt = juce::jmin (dt, maxFrameStepSeconds);

    // Cards and cables count together: 100 cards and 157 cables make 257, one more than the limit,
    // and are ticked in slices unless the project is playing.
    if ((project == nullptr || ! project->isPlaying())
        && nodeComponents.size() + cables.size() + groupCables.size() > idleTicksPerFrame)
    {
        tickIdleSlice ((float) dt);
        return;
    }

    // What still moves is kept, so that a large graph's first frames at rest go on with it.
    animatingNodes.clear();
    animatingCables.clear();

    for (auto* list : { &cables, &groupCables })
    {
        for (auto& cable : *list)
        {
            if (cable->getSource() == nullptr || cable->getDestination() == nullptr)
                continue;

            // tick() tells whether the cable needs drawing again, and then only its dirty area is
            // repainted.
            if (cable->tick ((float) dt))
                cable->repaint (cable->getDirtyArea());

            if (cable->isAnimating())
                animatingCables.emplace_back (cable.get());
        }
    }

    for (auto& c : nodeComponents)
        if (c->isVisible())
        {
            c->tick ((float) dt);

            if (c->activityPulse > 0.0f)
                animatingNodes.emplace_back (c.get());
        }
}

void NodeCanvas::tickIdleSlice (float dt)
{
    // What moved last frame, what the user works on, then the next few of the rest:
    // each of them once, as many lists as it is in.
    tickedThisFrame.clear();

    const auto tickCable = [this, dt] (ConnectionComponent& cable)
    {
        // The insert fails for a cable already ticked in this frame. Without that check, one found
        // in several lists would advance by dt more than once.
        if (cable.getSource() == nullptr || cable.getDestination() == nullptr
            || ! tickedThisFrame.insert (&cable).second)
            return;

        if (cable.tick (dt))
            cable.repaint (cable.getDirtyArea());

        if (cable.isAnimating())
            animatingCables.emplace_back (&cable);
    };

    const auto tickNode = [this, dt] (NodeComponent& c)
    {
        if (! c.isVisible() || ! tickedThisFrame.insert (&c).second)
            return;

        c.tick (dt);

        if (c.activityPulse > 0.0f)
            animatingNodes.emplace_back (&c);
    };

    // tickCable appends to animatingCables, so the loop runs over a copy. Cables that have come to
    // rest are not added again and drop out of the list; those deleted since the last frame are
    // null in their SafePointer.
    auto cablesSeen = animatingCables;
    animatingCables.clear();
    for (auto& cable : cablesSeen)
        if (cable != nullptr)
            tickCable (*cable);

    auto nodesSeen = animatingNodes;
    animatingNodes.clear();
    for (auto& c : nodesSeen)
        if (c != nullptr)
            tickNode (*c);

    // Selected cards are ticked on every frame rather than in turn, up to the limit of 256.
    for (size_t i = 0; i < selection.size() && i < idleTicksPerFrame; ++i)
        tickNode (*selection[i]);

    const auto numCables = cables.size() + groupCables.size();
    // At most 128 cables take their turn per frame, and the cursor carries on in the next one:
    // 1000 cables take 8 frames for a full round. With no cables the loop does not run, so the
    // modulo never divides by zero.
    for (size_t i = 0; i < juce::jmin (numCables, idleTicksPerFrame / 2); ++i, ++idleCableCursor)
    {
        const auto at = idleCableCursor % numCables;
        // One index runs through both lists: with 300 cables, 310 means group cable 10.
        tickCable (at < cables.size() ? *cables[at] : *groupCables[at - cables.size()]);
    }

    // Cards go round in the same way with their own cursor. A card that is hidden or already
    // ticked still uses up its turn.
    for (size_t i = 0; i < juce::jmin (nodeComponents.size(), idleTicksPerFrame / 2); ++i, ++idleNodeCursor)
        tickNode (*nodeComponents[idleNodeCursor % nodeComponents.size()]);
}

} // namespace kalvo
