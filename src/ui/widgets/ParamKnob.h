#pragma once

#include "ui/widgets/UiFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <limits>

namespace kalvo
{

/** The rotary knob with a caption and an optional live value readout that
    node editor panels use for their parameters.

    With the readout on, the knob refreshes it from the frame tick of the
    nearest enclosing Host (a node editor panel), or, without one, from the UI
    frame clock at 15 Hz. Message thread. */
class ParamKnob : public juce::Component, public UiFrameClock::Listener
{
public:
    /** A panel that refreshes its knobs' readouts from its own frame tick. */
    class Host
    {
    public:
        virtual ~Host() = default;
        /** Adds the knob unless it is listed already. */
        virtual void registerKnob (ParamKnob*) = 0;
        /** Removes every entry of the knob. */
        virtual void unregisterKnob (ParamKnob*) = 0;
    };

    /** The knob's slider: a right press runs the knob's onRightClick instead of dragging. */
    class KnobSlider : public juce::Slider
    {
    public:
        explicit KnobSlider (ParamKnob& owner);
        void mouseDown (const juce::MouseEvent&) override;

    private:
        ParamKnob& owner;
    };

    using Formatter = std::function<juce::String (double)>;
    static constexpr int clockRateHz = 15;

    ParamKnob (const juce::String& name, const juce::String& tooltip);
    ~ParamKnob() override;

    /** Range, interval and default (also the value, without notification); double-click
        and Alt-click return to the default. */
    void setRange (double minimum, double maximum, double interval, double defaultValue,
                   const juce::String& tooltip = {});
    void setDefaultValue (double value);
    void setCaption (const juce::String& text);
    /** Switches the readout; the formatter replaces the previous one (also when empty). */
    void setValueReadout (bool shouldShow, Formatter formatter = {});
    bool isValueReadoutOn() const noexcept { return readoutOn; }
    /** Refreshes the readout text when the value changed since it was last shown. */
    void updateValueReadout();
    /** The readout's text for a value: the formatter's, the slider's own, or the value with
        the decimals its interval needs and the slider's suffix. */
    juce::String readoutTextFor (double value) const;
    /** A transparent colour hides the modulation dot; any other shows it in that colour. */
    void setModulationIndicator (juce::Colour colour);

    KnobSlider& getSlider() noexcept { return slider; }
    juce::Label& getCaption() noexcept { return caption; }
    /** The readout label, null while the readout is off. */
    juce::Label* getReadout() noexcept { return readout.get(); }
    Host* getHost() const noexcept { return host; }
    bool isOnFrameClock() const noexcept { return onFrameClock; }
    bool isModulationIndicatorVisible() const noexcept { return indicatorVisible; }

    std::function<void()> onRightClick;

    void frameTick() override { updateValueReadout(); }
    bool wantsFrameTick() override { return true; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void attach();
    void detach();

    KnobSlider slider;
    juce::Label caption;
    std::unique_ptr<juce::Label> readout;
    bool readoutOn = false;
    double lastShownValue = std::numeric_limits<double>::quiet_NaN();
    Formatter formatter;
    Host* host = nullptr;
    bool onFrameClock = false;
    juce::Colour indicatorColour;
    bool indicatorVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamKnob)
};

} // namespace kalvo
