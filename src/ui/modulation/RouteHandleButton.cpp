/*
 * Tells a click from a drag on one button. Until the threshold is reached events go to the
 * TextButton; afterwards they are withheld, and the release looks up a drop target instead.
 */
#include "ui/modulation/RouteHandleButton.h"

#include "ui/modulation/RouteDropTargets.h"

namespace kalvo
{

RouteHandleButton::RouteHandleButton() : juce::TextButton ("+ Route") { setTooltip ("Pick a parameter to modulate"); }

void RouteHandleButton::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    juce::TextButton::mouseDown (e);
}

void RouteHandleButton::mouseDrag (const juce::MouseEvent& e)
{
    // Once set, the drag lasts until release: moving back to the start does not turn it into a
    // click again.
    if (! dragging && e.getDistanceFromDragStart() >= dragThresholdPixels)
    {
        dragging = true;
        setMouseCursor (juce::MouseCursor::CopyingCursor);
    }
    if (! dragging)
        juce::TextButton::mouseDrag (e);
}

void RouteHandleButton::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging)
    {
        juce::TextButton::mouseUp (e);
        return;
    }

    // A drag never clicks: the button goes back to normal without triggering.
    dragging = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    // The base class never sees this release, so its pressed look has to be ended here.
    setState (juce::Button::buttonNormal);

    const auto targetId = RouteDropTargets::findTargetIdAt (e.getScreenPosition());
    if (targetId.isNotEmpty() && onDroppedOnTarget)
        onDroppedOnTarget (targetId);
}

} // namespace kalvo
