/*
 * Passes the scroll bar's moves and the two buttons' clicks on to onScroll and onZoom; the strip
 * stores no zoom level itself.
 */
#include "ui/widgets/ZoomScrollStrip.h"

namespace kalvo
{

ZoomScrollStrip::ZoomScrollStrip()
{
    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);
    addAndMakeVisible (scrollBar);

    zoomOutButton.setTitle ("Zoom Out");
    zoomOutButton.setTooltip ("Zoom out (Cmd+wheel on the editor)");
    // The two factors cancel (0.8 x 1.25 = 1), so a click on each button brings an owner that
    // multiplies back to its old zoom.
    zoomOutButton.onClick = [this] { zoomBy (zoomOutFactor); };
    addAndMakeVisible (zoomOutButton);

    zoomInButton.setTitle ("Zoom In");
    zoomInButton.setTooltip ("Zoom in (Cmd+wheel on the editor)");
    zoomInButton.onClick = [this] { zoomBy (zoomInFactor); };
    addAndMakeVisible (zoomInButton);
}

// Unregisters while the bar, a member destroyed after this body, still exists.
ZoomScrollStrip::~ZoomScrollStrip() { scrollBar.removeListener (this); }

void ZoomScrollStrip::resized()
{
    auto area = getLocalBounds();
    zoomInButton.setBounds (area.removeFromRight (buttonWidth));
    zoomOutButton.setBounds (area.removeFromRight (buttonWidth));
    scrollBar.setBounds (area);
}

void ZoomScrollStrip::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    if (onScroll)
        onScroll (newRangeStart);
}

void ZoomScrollStrip::zoomBy (float factor)
{
    if (onZoom)
        onZoom (factor);
}

} // namespace kalvo
