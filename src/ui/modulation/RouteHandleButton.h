#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

/** A card's "+ Route" button that is also a handle: clicked it opens the target
    menu; dragged onto a knob or a card parameter that carries a target id
    (RouteDropTargets) it reports that id on release. Message thread. */
class RouteHandleButton : public juce::TextButton
{
public:
    /** Pixels the mouse must travel before a press becomes a drag. */
    static constexpr int dragThresholdPixels = 6;

    RouteHandleButton();

    /** A release over a target: its id. */
    std::function<void (const juce::String&)> onDroppedOnTarget;

    bool isDraggingRoute() const noexcept { return dragging; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RouteHandleButton)
};

} // namespace kalvo
