/*
 * Edits the target host, port and two note addresses of an OSC output node. fillFrom copies the
 * node into the controls without notifications, and each control writes back through its own
 * callback, then calls onNodeChanged. Addresses pass through commitAddress and may be refused; the
 * host is stored as typed and the port is clamped. The callbacks look the node up when they run,
 * so they follow setNode.
 */
#include "ui/editors/io/OscOutputEditorPanel.h"

#include "composition/io/OscOutputNode.h"
#include "ui/editors/io/IoPanelLook.h"
#include "ui/editors/io/OscPanelStatus.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

OscOutputEditorPanel::OscOutputEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    for (auto* label : { &hostLabel, &portLabel, &noteLabel, &noteOffLabel })
        iopanel::styleCaption (*label);

    iopanel::styleStatus (statusLabel);

    hostField.setTitle ("Target Host");
    hostField.setTextToShowWhenEmpty ("(use global sender)", KalvoTheme::textDim());
    // Returns true even without a node, so the host field never restores and needs no
    // currentValue. An empty host is stored too, and the field then shows its placeholder.
    hostField.onCommit = [this] (const juce::String& text)
    {
        if (auto* n = getOscOutput())
        {
            n->setTargetHost (text);

            if (onNodeChanged)
                onNodeChanged (true);
        }

        return true;
    };

    // Must be set before fillFrom runs: a slider clips new values to its current range, and the
    // default of 0 to 10 would turn 9000 into 10.
    portSlider.setRange (minPort, maxPort, 1.0);
    portSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    portSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    portSlider.setTitle ("OSC Port");
    portSlider.onValueChange = [this]
    {
        if (auto* n = getOscOutput())
        {
            // The slider holds a double; the cast makes it a whole port and the clamp holds it to
            // minPort..maxPort.
            n->setTargetPort (juce::jlimit (minPort, maxPort, (int) portSlider.getValue()));

            if (onNodeChanged)
                onNodeChanged (true);
        }
    };

    noteField.setTitle ("Note Address");
    noteOffField.setTitle ("Note Off Address");
    noteField.onCommit = [this] (const juce::String& text) { return commitAddress (true, text); };
    noteOffField.onCommit = [this] (const juce::String& text) { return commitAddress (false, text); };
    // Read after a refusal, when the node still holds the address from before the edit.
    noteField.currentValue = [this]
    { return getOscOutput() != nullptr ? getOscOutput()->getNoteAddress() : noteField.getText(); };
    noteOffField.currentValue = [this]
    { return getOscOutput() != nullptr ? getOscOutput()->getNoteOffAddress() : noteOffField.getText(); };

    for (auto* c :
         std::initializer_list<juce::Component*> { &hostLabel, &hostField, &portLabel, &portSlider, &noteLabel,
                                                   &noteField, &noteOffLabel, &noteOffField, &statusLabel })
        addAndMakeVisible (c);

    if (const auto* typed = kindCast<OscOutputNode> (node))
        fillFrom (*typed);
}

OscOutputNode* OscOutputEditorPanel::getOscOutput() const { return kindCast<OscOutputNode> (getNode()); }

void OscOutputEditorPanel::setNode (CompositionNode* node)
{
    // The base takes the node first, because getOscOutput reads it back through getNode.
    NodeEditorPanel::setNode (node);

    if (const auto* typed = getOscOutput())
        fillFrom (*typed);
}

void OscOutputEditorPanel::fillFrom (const OscOutputNode& node)
{
    hostField.setText (node.getTargetHost(), juce::dontSendNotification);
    // The slider clips without notifying: a stored port of 80 would show as 1024 while the node
    // keeps 80.
    portSlider.setValue (node.getTargetPort(), juce::dontSendNotification);
    noteField.setText (node.getNoteAddress(), juce::dontSendNotification);
    noteOffField.setText (node.getNoteOffAddress(), juce::dontSendNotification);
    oscpanel::showStatus (statusLabel, statusText, false);
}

bool OscOutputEditorPanel::commitAddress (bool noteOn, const juce::String& text)
{
    auto* node = getOscOutput();

    if (node == nullptr)
        return true;

    // A refusal returns before either setter runs, and false makes the field restore its text.
    if (! oscpanel::acceptAddress (text, statusLabel, statusText, onStatusMessage))
        return false;

    // The node's setters take the graph lock the clock thread sends under.
    if (noteOn)
        node->setNoteAddress (text);
    else
        node->setNoteOffAddress (text);

    if (onNodeChanged)
        onNodeChanged (true);

    return true;
}

void OscOutputEditorPanel::resized()
{
    NodeEditorPanel::resized();
    auto area = getContentBounds().reduced (8, 4);

    iopanel::placeCaptioned (iopanel::takeRow (area, 24, 4), hostLabel, 90, hostField);
    iopanel::placeCaptioned (iopanel::takeRow (area, 24, 4), portLabel, 90, portSlider);
    iopanel::placeCaptioned (iopanel::takeRow (area, 24, 4), noteLabel, 90, noteField);
    iopanel::placeCaptioned (iopanel::takeRow (area, 24, 6), noteOffLabel, 90, noteOffField);
    statusLabel.setBounds (iopanel::takeRow (area, 20));
}

} // namespace kalvo
