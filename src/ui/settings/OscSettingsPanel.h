#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kalvo
{

class OscService;

/** The content of the "OSC Settings" window: OSC on or off, the port messages
    arrive on and whether they may come from other computers, the host and port
    they are sent to, the status and the message counters of the application's
    one OscService. The service keeps every value; the panel writes each change
    at once and, twice a second, shows what other code (a project load) set.
    Message thread. */
class OscSettingsPanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int panelWidth = 420, panelHeight = 364;
    static constexpr int countersIntervalMs = 500;

    explicit OscSettingsPanel (OscService&);
    ~OscSettingsPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    juce::ToggleButton& getEnableToggle() noexcept { return enableToggle; }
    juce::Slider& getReceivePortSlider() noexcept { return receivePortSlider; }
    juce::ToggleButton& getAllInterfacesToggle() noexcept { return allInterfacesToggle; }
    juce::TextEditor& getSendHostEditor() noexcept { return sendHostEditor; }
    juce::Slider& getSendPortSlider() noexcept { return sendPortSlider; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Label& getCountersLabel() noexcept { return countersLabel; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }

    /** The timer's work: the counters' text from the service. */
    void updateCounters();

private:
    void timerCallback() override;
    /** The controls and the status line from the service, without notification. */
    void showSettings();
    void updateStatus();
    void applyColours();
    void commitSendHost();

    OscService& service;
    juce::ToggleButton enableToggle { "Enable OSC" }, allInterfacesToggle { "Listen on all network interfaces" };
    juce::Label connectionHeading, statusHeading;
    juce::Label receivePortLabel, sendHostLabel, sendPortLabel;
    juce::Slider receivePortSlider, sendPortSlider;
    juce::TextEditor sendHostEditor;
    juce::Label statusLabel, countersLabel;
    juce::TextButton resetButton { "Reset" };
    std::vector<juce::Rectangle<int>> rules;
    juce::ValueTree shown; // the service's settings as the controls last showed them

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscSettingsPanel)
};

/** Opens the "OSC Settings" window around the caller. */
void showOscSettingsDialog (OscService&, juce::Component* caller);

} // namespace kalvo
