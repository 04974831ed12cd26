/*
 * Shows an audio input node's device, mono flag and gain, and writes the user's edits back to it.
 * Loading runs from the node to the controls: fillDevices() builds the list, then fillFrom()
 * selects from it without sending notifications. Editing runs the other way: a control's callback
 * stores the new value in the node and then reports it. Gain is reported through onNodeChanged,
 * while device and mono go through inputChanged(), because the track has to be bound again for
 * them.
 */
#include "ui/editors/io/AudioInputEditorPanel.h"

#include "composition/io/AudioInputNode.h"
#include "core/project/KalvoProject.h"
#include "engine/DeviceManager.h"
#include "engine/Engine.h"
#include "engine/WaveInputDevice.h"
#include "ui/editors/EditorPanelActions.h"
#include "ui/editors/io/IoPanelLook.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

AudioInputEditorPanel::AudioInputEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    addAndMakeVisible (gainLabel);
    addAndMakeVisible (gainSlider);
    addAndMakeVisible (hintLabel);

    gainSlider.setRange (AudioInputNode::minGainDb, AudioInputNode::maxGainDb, 0.1);
    gainSlider.setDoubleClickReturnValue (true, 0.0);
    gainSlider.setTextValueSuffix (" dB");
    gainSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    gainSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 20);
    gainSlider.setValue (0.0, juce::dontSendNotification);
    gainSlider.setTitle ("Gain");

    gainSlider.onValueChange = [this]
    {
        if (auto* input = getAudioInput())
        {
            input->setGainDb ((float) gainSlider.getValue());

            // A continuous edit: the 2 Hz tick makes it one undo step.
            if (onNodeChanged)
                onNodeChanged (false);
        }
    };
    setupSliderReadout (gainSlider, "Gain", " dB", 1);

    addAndMakeVisible (inputLabel);
    addAndMakeVisible (inputBox);
    addAndMakeVisible (monoToggle);
    inputBox.onChange = [this] { inputChosen(); };
    monoToggle.onClick = [this]
    {
        if (auto* input = getAudioInput())
        {
            // The flag is stored before the report, so the handler that binds the track again
            // finds the new setting in the node.
            input->monoInput = monoToggle.getToggleState();
            inputChanged (*input);
        }
    };

    for (auto* label : { &inputLabel, &gainLabel })
        iopanel::styleCaption (*label);

    hintLabel.setText ("Select an audio input from your audio device", juce::dontSendNotification);
    iopanel::styleCaption (hintLabel);

    const auto* typed = kindCast<AudioInputNode> (node);
    fillDevices (typed);

    if (typed != nullptr)
        fillFrom (*typed);
}

AudioInputNode* AudioInputEditorPanel::getAudioInput() const { return kindCast<AudioInputNode> (getNode()); }

void AudioInputEditorPanel::setNode (CompositionNode* node)
{
    NodeEditorPanel::setNode (node);
    // The list must be filled before the refresh, because fillFrom() finds the node's input by
    // comparing its name with the items in the box.
    refreshDeviceList();
    refreshFromNode();
}

void AudioInputEditorPanel::refreshDeviceList() { fillDevices (getAudioInput()); }

void AudioInputEditorPanel::fillDevices (const AudioInputNode* node)
{
    inputBox.clear (juce::dontSendNotification);
    // Blanks the prompt of the previous node, so a panel without a node, track or project shows an
    // empty box, not advice that does not apply.
    inputBox.setTextWhenNothingSelected ({});

    if (node == nullptr || node->getTrack() == nullptr || project == nullptr)
        return;

    const auto& devices = project->getEngine().getDeviceManager().getWaveInputDevices();

    // The item id is the device index plus one, since a combo box keeps id 0 for "nothing
    // selected". Null entries are skipped but still use up their id: for devices A, null, C the
    // box holds A with id 1 and C with id 3.
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i] != nullptr)
            inputBox.addItem (devices[i]->getName(), i + 1);

    inputBox.setTextWhenNothingSelected (
        inputBox.getNumItems() > 0 ? "Select input device..." : "No audio inputs  -  enable one in Audio Settings");
}

void AudioInputEditorPanel::refreshFromNode()
{
    if (const auto* input = getAudioInput())
        fillFrom (*input);
}

void AudioInputEditorPanel::fillFrom (const AudioInputNode& node)
{
    // Gain and mono are set before the search, which returns as soon as it finds the input.
    // Notifying here would run the edit callbacks and report a mere load as a user's change.
    gainSlider.setValue (node.getGainDb(), juce::dontSendNotification);
    monoToggle.setToggleState (node.monoInput, juce::dontSendNotification);

    for (int i = 0; i < inputBox.getNumItems(); ++i)
    {
        if (inputBox.getItemText (i) == node.inputDevice)
        {
            inputBox.setSelectedItemIndex (i, juce::dontSendNotification);
            return;
        }
    }

    // A saved input that has gone: the node keeps its name.
    if (inputBox.getNumItems() > 0)
        inputBox.setSelectedItemIndex (0, juce::dontSendNotification);
}

void AudioInputEditorPanel::inputChosen()
{
    auto* input = getAudioInput();
    const auto id = inputBox.getSelectedId();

    // Id 0 means that nothing is selected, so there is no index to derive from it.
    if (input == nullptr || input->getTrack() == nullptr || id < 1 || project == nullptr)
        return;

    // The list may have changed since the box was filled.
    const auto& devices = project->getEngine().getDeviceManager().getWaveInputDevices();
    const auto* device = id - 1 < devices.size() ? devices[id - 1] : nullptr;

    if (device == nullptr)
        return;

    input->inputDevice = device->getName();
    inputChanged (*input);
}

void AudioInputEditorPanel::inputChanged (AudioInputNode& node)
{
    // The callback takes precedence: when it is set, the window's actions are not called as well,
    // so one change is not handled twice.
    if (onInputChanged)
        onInputChanged (&node);
    else if (actions != nullptr)
        actions->audioInputDeviceChanged (getNodeId());
}

void AudioInputEditorPanel::paint (juce::Graphics& g)
{
    NodeEditorPanel::paint (g);
    const auto content = getContentBounds();
    g.setColour (KalvoTheme::text().withAlpha (0.12f));

    for (const auto y : separators)
        g.drawHorizontalLine (y, (float) content.getX(), (float) content.getRight());
}

void AudioInputEditorPanel::resized()
{
    NodeEditorPanel::resized();
    // Each layout records its lines afresh; without the clear, paint() would go on drawing those
    // of earlier sizes.
    separators.clear();
    auto area = getContentBounds();

    auto row = iopanel::takeRow (area, 24, 4);
    inputLabel.setBounds (row.removeFromLeft (48));
    row.removeFromLeft (4);
    inputBox.setBounds (row.removeFromLeft (200));

    row = iopanel::takeRow (area, 24, 6);
    // 52 is the caption's 48 plus the gap of 4, which lines the toggle up with the left edge of
    // the input box.
    row.removeFromLeft (52);
    monoToggle.setBounds (row.removeFromLeft (80));
    separators.push_back (area.getY());
    area.removeFromTop (6);

    row = iopanel::takeRow (area, 24, 8);
    gainLabel.setBounds (row.removeFromLeft (48));
    row.removeFromLeft (4);
    gainSlider.setBounds (row.removeFromLeft (150));

    hintLabel.setBounds (iopanel::takeRow (area, 16));
}

} // namespace kalvo
