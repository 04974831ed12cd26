#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

class Pattern;

/** A lane's finer settings in a call-out: speed, pitch and velocity scale
    sliders and the Inverted and Loop toggles. Any change writes all five to
    the lane at once and calls onChanged. The pattern is looked up at each
    write, so a call-out outliving its panel or node writes nothing. Message thread. */
class LaneSettingsContent : public juce::Component
{
public:
    LaneSettingsContent (std::function<Pattern*()> lookup, int laneIndex, std::function<void()> onChanged);
    ~LaneSettingsContent() override;

    /** Writes the controls' values into the lane, then onChanged. */
    void apply();

    juce::Slider& getSpeedSlider() noexcept { return speedSlider; }
    juce::Slider& getPitchSlider() noexcept { return pitchSlider; }
    juce::Slider& getVelocityScaleSlider() noexcept { return velocityScaleSlider; }
    juce::ToggleButton& getInvertedToggle() noexcept { return invertedToggle; }
    juce::ToggleButton& getLoopToggle() noexcept { return loopToggle; }

    void resized() override;

private:
    std::function<Pattern*()> lookup;
    const int lane;
    std::function<void()> onChanged;

    juce::Label speedCaption, pitchCaption, velocityCaption;
    juce::Slider speedSlider, pitchSlider, velocityScaleSlider;
    juce::ToggleButton invertedToggle { "Inverted" }, loopToggle { "Loop" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneSettingsContent)
};

} // namespace kalvo
