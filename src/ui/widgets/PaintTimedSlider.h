#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** A slider that measures its own paint for the paint diagnostics collectors
    that track it (a plain slider's paint is the look and feel's, which reports
    nothing). Message thread. */
class PaintTimedSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    void paint (juce::Graphics&) override;
};

} // namespace kalvo
