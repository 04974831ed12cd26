#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** A source card's rotary knob with a caption under it. Message thread. */
class CaptionedKnob : public juce::Component
{
public:
    CaptionedKnob (const juce::String& captionText, const juce::String& tooltip);

    /** Rotary, no text box, range, value (no notification), double-click default, tooltip. */
    void configure (const juce::String& tooltip, double minimum, double maximum, double step, double value,
                    double defaultValue);

    juce::Slider slider;
    juce::Label caption;

    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptionedKnob)
};

} // namespace kalvo
