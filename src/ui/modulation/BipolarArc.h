#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

/** A circular control for a value from -1 to 1 (a route's depth), shown around
    the top (bipolar) or from the top clockwise (unipolar); dragged vertically,
    80 pixels per 1.0; a right-click flips the display mode. Message thread. */
class BipolarArc : public juce::Component
{
public:
    /** Radians each side of 12 o'clock that the track spans. */
    static constexpr float trackAngle = 2.6703539f;
    static constexpr float pixelsPerUnit = 80.0f;

    BipolarArc();

    /** Clamped to -1..1; an unchanged value does nothing. */
    void setValue (float newValue, bool notify);
    float getValue() const noexcept { return value; }
    void setBipolar (bool shouldBeBipolar);
    bool isBipolar() const noexcept { return bipolar; }
    void setArcColour (juce::Colour);

    /** Start and end angle of the value arc, radians clockwise from 12 o'clock. */
    juce::Range<float> getValueAngles() const noexcept;

    std::function<void (float)> onValueChange;
    std::function<void (bool)> onBipolarChange;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    float value = 0.5f;
    bool bipolar = true;
    juce::Colour arcColour;
    float dragStartValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BipolarArc)
};

} // namespace kalvo
