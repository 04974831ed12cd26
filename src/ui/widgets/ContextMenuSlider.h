#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** A slider that a right press leaves where it is: the press belongs to the menu
    that its owner or a song binding opens for it (a plain slider would first
    jump to the pointer). Message thread. */
class ContextMenuSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
};

} // namespace kalvo
