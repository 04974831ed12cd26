#include "ui/main/CmdClickResetListener.h"

namespace kalvo
{

juce::Slider* CmdClickResetListener::findResettable (juce::Component* clicked)
{
    auto* c = clicked;

    for (int level = 0; level < 3 && c != nullptr; ++level, c = c->getParentComponent())
        if (auto* slider = dynamic_cast<juce::Slider*> (c))
            return slider;

    return nullptr;
}

void CmdClickResetListener::mouseDown (const juce::MouseEvent& e)
{
    const auto& mods = e.mods;

    if (! e.source.isMouse() || ! mods.isCommandDown() || ! mods.isLeftButtonDown() || mods.isRightButtonDown()
        || e.getNumberOfClicks() >= 2)
        return;

    auto* slider = findResettable (e.originalComponent);

    if (slider == nullptr || ! slider->isDoubleClickReturnEnabled())
        return;

    const auto target = slider->getDoubleClickReturnValue();

    if (slider->getValue() != target)
        slider->setValue (target, juce::sendNotificationAsync);
}

} // namespace kalvo
