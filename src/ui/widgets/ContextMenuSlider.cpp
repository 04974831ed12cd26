/*
 * Forwards press, drag and release to juce::Slider unless the popup-menu modifier is set, so a
 * right-button gesture leaves the value alone throughout.
 */
#include "ui/widgets/ContextMenuSlider.h"

namespace kalvo
{

void ContextMenuSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::Slider::mouseDown (e);
}

void ContextMenuSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::Slider::mouseDrag (e);
}

void ContextMenuSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::Slider::mouseUp (e);
}

} // namespace kalvo
