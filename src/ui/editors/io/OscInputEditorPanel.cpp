/*
 * Shows the two addresses of an OSC input node and writes edits back to it. Node values come in
 * through fillFrom, on construction and in setNode; typed text goes out through commitAddress,
 * where acceptAddress must pass it before the node changes and onNodeChanged is called. Both
 * fields share one status label, so a refusal stays there until the next accepted address or
 * refill.
 */
#include "ui/editors/io/OscInputEditorPanel.h"

#include "composition/io/OscInputNode.h"
#include "ui/editors/io/IoPanelLook.h"
#include "ui/editors/io/OscPanelStatus.h"

namespace kalvo
{

OscInputEditorPanel::OscInputEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    for (auto* label : { &noteLabel, &noteOffLabel })
        iopanel::styleCaption (*label);

    iopanel::styleStatus (statusLabel);

    noteField.setTitle ("Note Address");
    noteOffField.setTitle ("Note Off Address");
    // The pointer to member picks which string of the node is written, so one commitAddress serves
    // both fields.
    noteField.onCommit = [this] (const juce::String& text) { return commitAddress (&OscInputNode::noteAddress, text); };
    noteOffField.onCommit = [this] (const juce::String& text)
    { return commitAddress (&OscInputNode::noteOffAddress, text); };
    // With no node the field gets its own text back, so a restore changes nothing.
    noteField.currentValue = [this]
    { return getOscInput() != nullptr ? getOscInput()->noteAddress : noteField.getText(); };
    noteOffField.currentValue = [this]
    { return getOscInput() != nullptr ? getOscInput()->noteOffAddress : noteOffField.getText(); };

    for (auto* c :
         std::initializer_list<juce::Component*> { &noteLabel, &noteField, &noteOffLabel, &noteOffField, &statusLabel })
        addAndMakeVisible (c);

    if (const auto* typed = kindCast<OscInputNode> (node))
        fillFrom (*typed);
}

OscInputNode* OscInputEditorPanel::getOscInput() const { return kindCast<OscInputNode> (getNode()); }

void OscInputEditorPanel::setNode (CompositionNode* node)
{
    NodeEditorPanel::setNode (node);

    if (const auto* typed = getOscInput())
        fillFrom (*typed);
}

void OscInputEditorPanel::fillFrom (const OscInputNode& node)
{
    noteField.setText (node.noteAddress, juce::dontSendNotification);
    noteOffField.setText (node.noteOffAddress, juce::dontSendNotification);
    oscpanel::showStatus (statusLabel, statusText, false);
}

bool OscInputEditorPanel::commitAddress (juce::String OscInputNode::*field, const juce::String& text)
{
    auto* node = getOscInput();

    // With no node there is nothing to store; true keeps the field from restoring.
    if (node == nullptr)
        return true;

    // Must come before the store: the field restores from the node, which has to hold the old
    // address still.
    if (! oscpanel::acceptAddress (text, statusLabel, statusText, onStatusMessage))
        return false;

    // The service dispatches on the message thread, where this runs.
    node->*field = text;

    if (onNodeChanged)
        onNodeChanged (true);

    return true;
}

void OscInputEditorPanel::resized()
{
    NodeEditorPanel::resized();
    auto area = getContentBounds().reduced (8, 4);

    iopanel::placeCaptioned (iopanel::takeRow (area, 24, 4), noteLabel, 100, noteField);
    iopanel::placeCaptioned (iopanel::takeRow (area, 24, 8), noteOffLabel, 100, noteOffField);
    statusLabel.setBounds (iopanel::takeRow (area, 20));
}

} // namespace kalvo
