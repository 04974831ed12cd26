/*
 * Resets a slider or depth arc on a command-click, by finding the control around the clicked
 * component and setting its value.
 */
#include "ui/main/CmdClickResetListener.h"

#include "ui/modulation/BipolarArc.h"

namespace kalvo
{

juce::Component* CmdClickResetListener::findResettable (juce::Component* clicked)
{
    auto* c = clicked;

    // Checks the clicked component, its parent and its grandparent; the nearest match wins.
    for (int level = 0; level < 3 && c != nullptr; ++level, c = c->getParentComponent())
        if (dynamic_cast<juce::Slider*> (c) != nullptr || dynamic_cast<BipolarArc*> (c) != nullptr)
            return c;

    return nullptr;
}

void CmdClickResetListener::mouseDown (const juce::MouseEvent& e)
{
    const auto& mods = e.mods;

    // isCommandDown means Cmd on macOS and Ctrl elsewhere.
    if (! e.source.isMouse() || ! mods.isCommandDown() || ! mods.isLeftButtonDown() || mods.isRightButtonDown()
        || e.getNumberOfClicks() >= 2)
        return;

    auto* target = findResettable (e.originalComponent);

    if (auto* arc = dynamic_cast<BipolarArc*> (target))
    {
        arc->setValue (0.0f, true);
        return;
    }

    auto* slider = dynamic_cast<juce::Slider*> (target);

    // Also covers a null target, since both casts then give null.
    if (slider == nullptr || ! slider->isDoubleClickReturnEnabled())
        return;

    const auto value = slider->getDoubleClickReturnValue();

    // Skipping an equal value avoids a needless change; listeners are notified asynchronously.
    if (slider->getValue() != value)
        slider->setValue (value, juce::sendNotificationAsync);
}

} // namespace kalvo
