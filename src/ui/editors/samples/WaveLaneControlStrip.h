#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace kalvo
{

class Waveform;

/** One lane of a Waveform node: enable (on the next whole beat while another
    lane plays, blinking until then), direction, four speed buttons, level and
    a settings call-out (free speed, level, looping). The node comes from
    nodeSource each time. Message thread. */
class WaveLaneControlStrip : public juce::Component, private juce::Timer
{
public:
    static constexpr int compactWidth = 700, pendingBlinkMs = 1000, blinkHz = 8;
    static constexpr std::array<float, 4> speeds { 0.25f, 0.5f, 1.0f, 2.0f };

    explicit WaveLaneControlStrip (int laneIndex);
    ~WaveLaneControlStrip() override;

    std::function<Waveform*()> nodeSource;
    /** After every edit of the lane. */
    std::function<void()> onChange;

    /** Reads the controls from the lane without notification. */
    void refreshFromNode();
    void showSettingsPopup();
    /** One tick of the pending-toggle timer. */
    void tick() { timerCallback(); }

    juce::TextButton& getEnableButton() noexcept { return enableButton; }
    juce::ComboBox& getDirectionBox() noexcept { return directionBox; }
    juce::TextButton& getSpeedButton (int i) noexcept { return speedButtons[(size_t) i]; }
    juce::Slider& getLevelSlider() noexcept { return levelSlider; }
    juce::TextButton& getSettingsButton() noexcept { return settingsButton; }
    bool isBlinking() const noexcept { return isTimerRunning(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void applyControls();
    Waveform* node() const { return nodeSource ? nodeSource() : nullptr; }
    bool isActive() const;
    void changed();

    const int lane;
    juce::TextButton enableButton;
    juce::ComboBox directionBox;
    std::array<juce::TextButton, 4> speedButtons;
    juce::Slider levelSlider;
    juce::TextButton settingsButton;
    double pendingSince = 0.0;
    bool blinkPhase = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveLaneControlStrip)
};

} // namespace kalvo
