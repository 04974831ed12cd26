/*
 * Shows the OSC service's settings in controls and writes each edit back to it. After an edit,
 * updateStatus() records the service's settings as the state last shown. A timer compares that
 * snapshot with the service's present settings and refills the controls only when they differ, so
 * a change made elsewhere appears while an edit made here causes no refill. Refilling sends no
 * notifications and therefore writes nothing back. The service is held by reference and has to
 * outlive the panel.
 */
#include "ui/settings/OscSettingsPanel.h"

#include "core/control/OscService.h"
#include "ui/dialogs/DialogWindowLaunch.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/settings/SettingsPanelLayout.h"

namespace kalvo
{

namespace
{
constexpr int maxSliderWidth = 170, maxEditorWidth = 220;

// Both ports share the same limits and whole-number steps, which is why the callbacks can cast the
// value to int without loss. The value itself comes later, from showSettings(), once the range is
// in place to hold it.
void setUpPortSlider (juce::Slider& slider, const juce::String& title, const juce::String& tooltip)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    slider.setRange ((double) OscService::minSettablePort, (double) OscService::maxPort, 1.0);
    slider.setTitle (title);
    slider.setTooltip (tooltip);
}
} // namespace

OscSettingsPanel::OscSettingsPanel (OscService& s) : service (s)
{
    enableToggle.setTooltip ("Enable sending and receiving OSC messages");

    connectionHeading.setText ("Connection", juce::dontSendNotification);
    statusHeading.setText ("Status", juce::dontSendNotification);
    settingsLayout::styleHeading (connectionHeading);
    settingsLayout::styleHeading (statusHeading);

    receivePortLabel.setText ("Receive Port", juce::dontSendNotification);
    sendHostLabel.setText ("Send Host", juce::dontSendNotification);
    sendPortLabel.setText ("Send Port", juce::dontSendNotification);

    for (auto* label : { &receivePortLabel, &sendHostLabel, &sendPortLabel })
        settingsLayout::styleRowLabel (*label);

    setUpPortSlider (receivePortSlider, "Receive Port", "UDP port Kalvo listens on for incoming OSC messages");
    setUpPortSlider (sendPortSlider, "Send Port", "UDP port outgoing OSC messages are sent to");
    allInterfacesToggle.setTooltip ("Off: only programs on this computer can send to Kalvo. On: any computer on the "
                                    "network can, including play, stop, tempo and scene commands");

    sendHostEditor.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    sendHostEditor.setTooltip ("Hostname or IP address outgoing OSC messages are sent to");
    sendHostEditor.setTitle ("Send Host");

    statusLabel.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    statusLabel.setBorderSize ({});
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    countersLabel.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    countersLabel.setBorderSize ({});
    countersLabel.setJustificationType (juce::Justification::centredLeft);
    countersLabel.setTooltip ("OSC messages received / sent since the app started");

    resetButton.setTooltip ("Restore the default OSC configuration");

    enableToggle.onClick = [this]
    {
        service.setEnabled (enableToggle.getToggleState());
        // Must follow the setter, so that the snapshot includes the change. Otherwise the next
        // timer tick would take the user's own edit for an outside one and refill every control,
        // replacing a host name still being typed.
        updateStatus();
    };
    receivePortSlider.onValueChange = [this]
    {
        service.setReceivePort ((int) receivePortSlider.getValue());
        updateStatus();
    };
    allInterfacesToggle.onClick = [this]
    {
        service.setListenOnAllInterfaces (allInterfacesToggle.getToggleState());
        updateStatus();
    };
    sendPortSlider.onValueChange = [this]
    {
        service.setSendPort ((int) sendPortSlider.getValue());
        updateStatus();
    };
    // Taken as typed, on Return and again when the field loses focus.
    sendHostEditor.onReturnKey = [this] { commitSendHost(); };
    sendHostEditor.onFocusLost = [this] { commitSendHost(); };
    resetButton.onClick = [this]
    {
        // OSC is switched off first, so the ports, the interface choice and the host are changed
        // while it is disabled.
        service.setEnabled (false);
        service.setReceivePort (OscService::defaultReceivePort);
        service.setListenOnAllInterfaces (false);
        service.setSendHost (OscService::defaultSendHost);
        service.setSendPort (OscService::defaultSendPort);
        // A full refill is needed here, not just updateStatus(): that would record the defaults as
        // shown, the timer would then find no difference, and the controls would keep their old
        // values.
        showSettings();
    };

    for (auto* c : std::initializer_list<juce::Component*> {
             &enableToggle, &allInterfacesToggle, &connectionHeading, &statusHeading, &receivePortLabel, &sendHostLabel,
             &sendPortLabel, &receivePortSlider, &sendHostEditor, &sendPortSlider, &statusLabel, &countersLabel,
             &resetButton })
        addAndMakeVisible (c);

    // Fills the controls and takes the first snapshot before the timer starts comparing against
    // it.
    showSettings();
    applyColours();
    startTimer (countersIntervalMs);
    setSize (panelWidth, panelHeight);
}

// Stops the ticks before the members that the callback uses are destroyed; the Timer base class is
// only destroyed after them.
OscSettingsPanel::~OscSettingsPanel() { stopTimer(); }

// The text goes to the service unedited. Pressing Return and then leaving the field commits the
// same text twice.
void OscSettingsPanel::commitSendHost()
{
    service.setSendHost (sendHostEditor.getText());
    updateStatus();
}

void OscSettingsPanel::timerCallback()
{
    // A project opened while the window is open may have changed where OSC listens.
    if (! service.toValueTree().isEquivalentTo (shown))
        showSettings();

    updateCounters();
}

// One differing setting is enough to refill all the controls. The closing updateStatus() renews
// the snapshot; without it every later tick would find the same difference and refill again.
void OscSettingsPanel::showSettings()
{
    enableToggle.setToggleState (service.isEnabled(), juce::dontSendNotification);
    receivePortSlider.setValue (service.getReceivePort(), juce::dontSendNotification);
    allInterfacesToggle.setToggleState (service.isListeningOnAllInterfaces(), juce::dontSendNotification);
    sendPortSlider.setValue (service.getSendPort(), juce::dontSendNotification);
    sendHostEditor.setText (service.getSendHost(), juce::dontSendNotification);
    updateStatus();
}

// With 12 messages received and 3 sent the label reads "In: 12  Out: 3". The constructor does not
// call this, so the text first appears with the first tick, half a second after the panel is
// built.
void OscSettingsPanel::updateCounters()
{
    countersLabel.setText ("In: " + juce::String (service.getMessagesReceived())
                               + "  Out: " + juce::String (service.getMessagesSent()),
                           juce::dontSendNotification);
}

// Does two jobs that belong together: it renews the snapshot the timer compares with, and it
// rewrites the status line. Any new code that changes a service setting from this panel has to end
// here or in showSettings().
void OscSettingsPanel::updateStatus()
{
    // What the user did is shown already: only changes made elsewhere refill the controls.
    shown = service.toValueTree();

    // The switch, not whether the port could be bound: a failed bind is in the log.
    if (service.isEnabled())
    {
        // With port 9000 and the interface switch on, this reads "Listening on port 9000 on all
        // network interfaces"; with the switch off it ends after the number.
        statusLabel.setText ("Listening on port " + juce::String (service.getReceivePort())
                                 + (service.isListeningOnAllInterfaces() ? " on all network interfaces" : ""),
                             juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, KalvoTheme::success());
    }
    else
    {
        statusLabel.setText ("Disconnected", juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    }
}

void OscSettingsPanel::applyColours()
{
    settingsLayout::applyDimText (
        { &connectionHeading, &statusHeading, &receivePortLabel, &sendHostLabel, &sendPortLabel, &countersLabel });
    // The status colour depends on whether OSC is enabled, so statusLabel is left out of the
    // dimmed labels and coloured here from the current theme.
    updateStatus();
}

void OscSettingsPanel::lookAndFeelChanged() { applyColours(); }

void OscSettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (KalvoTheme::background());
    settingsLayout::paintRules (g, rules);
}

void OscSettingsPanel::resized()
{
    using namespace settingsLayout;
    // Emptied first because each layout collects the heading rules afresh for paint().
    rules.clear();
    auto area = getLocalBounds().reduced (inset);
    // The button row is taken out of the area before anything else, so the rows below share only
    // what remains.
    resetButton.setBounds (takeButtonRow (area).removeFromRight (buttonWidth));

    enableToggle.setBounds (area.removeFromTop (rowHeight));
    layOutHeading (connectionHeading, area, false, rules);
    layOutRow (receivePortLabel, receivePortSlider, area, maxSliderWidth);
    // Under the port it belongs to, in the controls' column.
    allInterfacesToggle.setBounds (area.removeFromTop (rowHeight).withTrimmedLeft (labelWidth + labelGap));
    // The toggle is placed without layOutRow(), so the space after it is taken by hand.
    area.removeFromTop (gapAfterRow);
    layOutRow (sendHostLabel, sendHostEditor, area, maxEditorWidth);
    layOutRow (sendPortLabel, sendPortSlider, area, maxSliderWidth);
    layOutHeading (statusHeading, area, false, rules);
    statusLabel.setBounds (area.removeFromTop (20));
    countersLabel.setBounds (area.removeFromTop (18));
}

void showOscSettingsDialog (OscService& service, juce::Component* caller)
{
    // The window receives the panel itself but only a reference to the service.
    openDialogWindow (caller, std::make_unique<OscSettingsPanel> (service), "OSC Settings", KalvoTheme::surface());
}

} // namespace kalvo
