#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace kalvo
{

class Pattern;

/** The controls of one of a pattern's four lanes: the lane button switches it
    on or off (at the next whole beat while another lane plays, blinking until
    then, or after a second when the node has not done it), a direction box,
    octave down and up, four speeds and a call-out with the finer settings.

    The strip finds its pattern through a lookup each time (the panel's, by
    node id); every write goes through the pattern's locked lane setters.
    Message thread. */
class LaneControlStrip : public juce::Component, private juce::Timer
{
public:
    using PatternLookup = std::function<Pattern*()>;

    static constexpr int blinkHz = 8;
    static constexpr double deferLimitMs = 1000.0;
    static constexpr std::array<float, 4> speeds { 0.25f, 0.5f, 1.0f, 2.0f };

    explicit LaneControlStrip (int laneIndex);
    ~LaneControlStrip() override;

    /** Called after every change the strip or its call-out made. */
    std::function<void()> onChanged;

    void setPattern (PatternLookup lookup);
    Pattern* getPattern() const { return lookup ? lookup() : nullptr; }
    int getLaneIndex() const noexcept { return lane; }

    /** The controls from the lane (no notifications). */
    void refresh();
    /** The direction box and the lane button's request, written to the lane. */
    void applyLaneState();
    /** The call-out with the lane's speed, pitch, velocity, inversion and looping. */
    void showSettingsPopup();
    /** One blink tick, as the timer runs it. */
    void blinkTick();

    /** The four speed buttons and the fixed widths and gaps of the layout. */
    static int getMinimumWidth();

    juce::TextButton& getLaneButton() noexcept { return laneButton; }
    juce::ComboBox& getDirectionBox() noexcept { return directionBox; }
    juce::TextButton& getPitchDownButton() noexcept { return pitchDownButton; }
    juce::TextButton& getPitchUpButton() noexcept { return pitchUpButton; }
    juce::TextButton& getSpeedButton (int index) noexcept { return speedButtons[(size_t) index]; }
    juce::TextButton& getSettingsButton() noexcept { return settingsButton; }
    bool isBlinking() const noexcept { return isTimerRunning(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override { blinkTick(); }
    void changed();
    void shiftPitch (int semitones);
    bool isLit() const;

    const int lane;
    PatternLookup lookup;
    bool blinkPhase = false;
    double pendingSince = 0.0;

    juce::TextButton laneButton;
    juce::ComboBox directionBox;
    juce::TextButton pitchDownButton, pitchUpButton;
    std::array<juce::TextButton, 4> speedButtons;
    juce::TextButton settingsButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneControlStrip)
};

} // namespace kalvo
