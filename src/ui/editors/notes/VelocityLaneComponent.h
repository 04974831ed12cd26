#pragma once

#include "ui/editors/notes/VelocityLaneDataSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

/** The strip under a note grid: a stem with a dot per note, lined up with the
    grid's time axis, and drawing across the stems sets one per-note value at a
    time (velocity, aftertouch, pressure, slide or pitch bend). Everything goes
    through the data source, which the owner keeps alive while it is set; the lane
    keeps no copy of the notes. Message thread. */
class VelocityLaneComponent : public juce::Component
{
public:
    enum Mode
    {
        velocity = 0,
        aftertouch,
        pressure,
        slide,
        pitchBend
    };

    static constexpr float pickDistance = 8.0f;
    static constexpr float modeButtonInset = 32.0f;

    VelocityLaneComponent();
    ~VelocityLaneComponent() override;

    /** Null allowed; shows the mode button when the source has more than velocities. */
    void setDataSource (VelocityLaneDataSource* source);
    void setBarColour (juce::Colour colour);

    /** A drawing gesture ended. */
    std::function<void()> onEditFinished;
    /** The value while drawing; empty when the gesture ends. */
    std::function<void (const juce::String&)> onStatus;

    Mode getMode() const noexcept { return mode; }
    juce::TextButton& getModeButton() noexcept { return modeButton; }

    /** Where the values are drawn: the bounds less the left inset and 2 px above and below. */
    juce::Rectangle<float> getPlotArea() const;
    float beatToX (double beat) const;
    /** The value at that height in the current mode's range. */
    float valueAtY (float y) const;
    static juce::String statusText (Mode mode, float value);
    static juce::String modeText (Mode mode);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void edit (float x, float y, float penPressure);
    void cycleMode();
    float readValue (const VelocityLaneDataSource::Item& item) const;
    juce::Colour stemColour() const;
    static float penPressureOf (const juce::MouseEvent&);

    VelocityLaneDataSource* source = nullptr;
    juce::Colour barColour { 0xFF4FC3F7 };
    Mode mode = velocity;
    bool showModeButton = false;
    bool dragging = false;
    juce::TextButton modeButton { "Vel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelocityLaneComponent)
};

} // namespace kalvo
