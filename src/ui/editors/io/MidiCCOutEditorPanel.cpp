/*
 * Edits a MIDI CC output node and lets its value slider follow modulation. The control callbacks
 * clamp what the user picked, store it in the node and report it through reportEdit(), as a
 * finished edit for the boxes and the toggle and as a continuing one for the slider. fillFrom()
 * loads the stored settings back into the controls. Between edits a timer moves the slider to the
 * modulated value, silently, so that the node's own value stays as it was.
 */
#include "ui/editors/io/MidiCCOutEditorPanel.h"

#include "composition/io/MidiCCOutNode.h"
#include "ui/editors/io/IoPanelLook.h"

namespace kalvo
{

MidiCCOutEditorPanel::MidiCCOutEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    for (auto* label : { &ccLabel, &channelLabel, &valueLabel })
        iopanel::styleCaption (*label);

    iopanel::styleStatus (hintLabel);
    hintLabel.setText ("Modulate Value from the Mod Matrix to send automation as CC", juce::dontSendNotification);

    ccBox.setTitle ("CC Number");

    // Ids are the controller number plus one, because a combo box reserves id 0 for no selection:
    // CC 0 has id 1, and CC 74 has id 75 and reads "74 Cutoff". The callback and fillFrom() rely
    // on the same offset.
    for (int number = 0; number < 128; ++number)
        ccBox.addItem (controllerName (number), number + 1);

    channelBox.setTitle ("MIDI Channel");

    // Channels start at 1, so they can serve as item ids without an offset.
    for (int channel = 1; channel <= 16; ++channel)
        channelBox.addItem (juce::String (channel), channel);

    valueSlider.setRange (0.0, 127.0, 1.0);
    valueSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    valueSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 18);
    valueSlider.setTitle ("Value");

    // The element type is spelled out because the pointers are of different classes, from which a
    // plain braced list could not deduce one.
    for (auto* c : std::initializer_list<juce::Component*> { &ccLabel, &ccBox, &channelLabel, &channelBox, &valueLabel,
                                                             &valueSlider, &continuousToggle, &hintLabel })
        addAndMakeVisible (c);

    ccBox.onChange = [this]
    {
        if (auto* n = getCCOut())
            n->setCCNumber (juce::jlimit (0, 127, ccBox.getSelectedId() - 1));

        reportEdit (true);
    };

    channelBox.onChange = [this]
    {
        if (auto* n = getCCOut())
            n->setChannel (juce::jlimit (1, 16, channelBox.getSelectedId()));

        reportEdit (true);
    };

    valueSlider.onValueChange = [this]
    {
        if (auto* n = getCCOut())
            n->setValue (juce::jlimit (0.0f, 127.0f, (float) valueSlider.getValue()));

        // A drag calls this for every step, so it is reported as uncommitted.
        reportEdit (false);
    };

    continuousToggle.onClick = [this]
    {
        if (auto* n = getCCOut())
            n->setSendContinuously (continuousToggle.getToggleState());

        reportEdit (true);
    };

    if (const auto* typed = kindCast<MidiCCOutNode> (node))
        fillFrom (*typed);

    // Whole milliseconds: 1000 / 15 gives a period of 66 ms. The timer starts last, when the
    // controls it works on are set up.
    startTimer (1000 / followHz);
}

// The timer is a base class and is destroyed after the members, so it is stopped here, while the
// slider still exists.
MidiCCOutEditorPanel::~MidiCCOutEditorPanel() { stopTimer(); }

juce::String MidiCCOutEditorPanel::controllerName (int number)
{
    static const std::pair<int, const char*> named[] = {
        { 1, "Mod Wheel" },  { 2, "Breath" },  { 4, "Foot" },        { 5, "Portamento" },
        { 7, "Volume" },     { 10, "Pan" },    { 11, "Expression" }, { 64, "Sustain" },
        { 71, "Resonance" }, { 74, "Cutoff" }, { 91, "Reverb" },     { 93, "Chorus" },
    };

    for (const auto& [n, name] : named)
        if (n == number)
            return juce::String (number) + " " + name;

    return juce::String (number);
}

MidiCCOutNode* MidiCCOutEditorPanel::getCCOut() const { return kindCast<MidiCCOutNode> (getNode()); }

void MidiCCOutEditorPanel::setNode (CompositionNode* node)
{
    NodeEditorPanel::setNode (node);
    refreshFromNode();
}

void MidiCCOutEditorPanel::refreshFromNode()
{
    if (const auto* node = getCCOut())
        fillFrom (*node);
}

void MidiCCOutEditorPanel::fillFrom (const MidiCCOutNode& node)
{
    ccBox.setSelectedId (node.getCCNumber() + 1, juce::dontSendNotification);
    channelBox.setSelectedId (node.getChannel(), juce::dontSendNotification);
    const auto* parameter = node.findParameter ("value");
    // Takes the parameter's stored value, not the effective one that timerCallback() shows;
    // without such a parameter the node's own value serves.
    valueSlider.setValue (parameter != nullptr ? parameter->getValue() : node.getValue(), juce::dontSendNotification);
    continuousToggle.setToggleState (node.getSendContinuously(), juce::dontSendNotification);
}

void MidiCCOutEditorPanel::timerCallback()
{
    const auto* node = getCCOut();
    const auto* parameter = node != nullptr ? node->findParameter ("value") : nullptr;

    // Without a noticeable offset there is nothing to follow, and the slider is left alone.
    if (parameter == nullptr || std::abs (parameter->getModulationOffset()) <= 1.0e-7f)
        return;

    // Not while the user drags it: the drag sets the stored value.
    if (valueSlider.isMouseButtonDown())
        return;

    // Silence matters here: a notification would run onValueChange, which would write the
    // modulated value into the node as if the user had set it.
    valueSlider.setValue (parameter->getEffectiveValue(), juce::dontSendNotification);
}

void MidiCCOutEditorPanel::reportEdit (bool commit)
{
    if (onNodeChanged)
        onNodeChanged (commit);
}

void MidiCCOutEditorPanel::resized()
{
    NodeEditorPanel::resized();
    auto area = getContentBounds().reduced (8, 4);

    // The three captioned rows take 30 pixels each with their gaps, the toggle 22 and the hint 20:
    // 132 in all, plus the inset of 4 above and below.
    iopanel::placeCaptioned (iopanel::takeRow (area, 24, 6), ccLabel, 80, ccBox, 160);
    iopanel::placeCaptioned (iopanel::takeRow (area, 24, 6), channelLabel, 80, channelBox, 60);
    iopanel::placeCaptioned (iopanel::takeRow (area, 24, 6), valueLabel, 80, valueSlider, 240);
    continuousToggle.setBounds (iopanel::takeRow (area, 22));
    hintLabel.setBounds (iopanel::takeRow (area, 20));
}

} // namespace kalvo
