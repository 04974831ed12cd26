#pragma once

#include "core/project/KalvoProject.h"
#include "ui/panels/TransportReadouts.h"
#include "ui/widgets/UiFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kalvo
{

/** The transport bar along the main window: play, stop and rewind, arming of
    automation recording, the metronome and its level, the tempo (drag, wheel,
    typed, tapped, and its drift menu on a right click), Ableton Link with its
    start/stop sync, and the playhead as time and as bars, beats and ticks. Its
    right end holds the song views' arrangement strip when one is given.

    Every state it shows belongs to the project; the panel keeps display state
    only. Message thread; a Link notification from another thread is posted here. */
class TransportPanel : public juce::Component, private UiFrameClock::Listener, private KalvoProject::LinkListener
{
public:
    static constexpr int frameRateHz = 30;

    TransportPanel (KalvoProject*, bool hostedMode);
    ~TransportPanel() override;

    /** When set, play calls it instead of KalvoProject::play (the owner adds a count-in). */
    std::function<void()> onPlayRequested;
    /** After an action of the tempo menu: true when a drift source was added. */
    std::function<void (bool sourceAdded)> onTempoDriftChanged;

    /** The song views' arrangement strip at the bar's right end (owned). */
    void setArrangementView (std::unique_ptr<juce::Component>);

    /** The readouts from the project (the frame clock's work, 30 times a second). */
    void refreshReadouts();
    void refreshLinkButton();
    /** A tap of the Tap button at that millisecond count. */
    void tapTempoAt (juce::uint32 nowMs);
    void tapTempo() { tapTempoAt (juce::Time::getMillisecondCounter()); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // As a person reaches them.
    juce::TextButton& getPlayButton() noexcept { return playButton; }
    juce::TextButton& getStopButton() noexcept { return stopButton; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    juce::TextButton& getRecordButton() noexcept { return recordButton; }
    juce::TextButton& getMetronomeButton() noexcept { return metronomeButton; }
    juce::Slider& getMetronomeKnob() noexcept { return metronomeKnob; }
    juce::Label& getTempoLabel() noexcept { return tempoLabel; }
    juce::Label& getTimeLabel() noexcept { return timeLabel; }
    juce::Label& getBarLabel() noexcept { return barLabel; }
    juce::TextButton& getLinkButton() noexcept { return linkButton; }
    juce::TextButton& getLinkModeButton() noexcept { return linkModeButton; }
    juce::TextButton& getTapButton() noexcept { return tapButton; }
    bool isAutomationArmed() const noexcept { return automationArmed; }

    /** The tempo menu of a right click on the tempo (the drift menu). */
    juce::PopupMenu buildTempoMenu();
    /** The Link mode menu of the "v" button. */
    juce::PopupMenu buildLinkModeMenu();

private:
    void frameTick() override;
    bool wantsFrameTick() override { return UiFrameClock::isShowing (*this); }
    void linkStateChanged() override;

    void setTempoFromUi (double value);
    void commitTypedTempo();
    void toggleAutomationArm();
    void clickLink (bool shiftHeld);
    void refreshDriftIndicator (bool force = false);
    void applyColours();
    bool isTempoLabelEvent (const juce::MouseEvent&) const;

    KalvoProject* project;
    bool hostedMode;

    juce::TextButton playButton, stopButton, resetButton, recordButton, metronomeButton;
    juce::Slider metronomeKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    juce::Label tempoLabel, bpmCaption, timeLabel, barLabel;
    juce::TextButton linkButton { "Link" }, linkModeButton { "v" }, tapButton { "Tap" };
    std::unique_ptr<juce::Component> arrangementView;

    int lastShownTempo = 0;
    bool driftShown = false, automationArmed = false;
    bool dragging = false;
    double dragStartTempo = 120.0;
    transportReadouts::WheelSteps wheel;
    transportReadouts::TapTempo taps;
    juce::String lastTimeText, lastBarText, lastSectionText, lastTotalText;
    struct ReadoutInputs
    {
        double elapsedSeconds = 0.0, position = 0.0;
        int beatsPerBar = 0;
    };
    ReadoutInputs lastReadoutInputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportPanel)
};

} // namespace kalvo
