#include "ui/window/HoverTooltips.h"

namespace kalvo
{

HoverTooltips::HoverTooltips (std::function<std::unique_ptr<juce::TooltipWindow>()> make, int tipDelayMs)
    : makeWindow (std::move (make)), restMs (tipDelayMs + restMarginMs)
{
}

HoverTooltips::~HoverTooltips() { stopTimer(); }

void HoverTooltips::pointerActive (bool mayNeedTip)
{
    if (mayNeedTip && window == nullptr)
        window = makeWindow();

    if (window != nullptr)
        startTimer (restMs);
}

void HoverTooltips::pointerRested()
{
    stopTimer();

    if (window == nullptr)
        return;

    // A tip that shows keeps its window, which hides it when the pointer moves on.
    if (window->isVisible())
        startTimer (restMs);
    else
        window.reset();
}

} // namespace kalvo
