/*
 * Edits how many outputs a MIDI splitter node has and which channel each of them lets through. The
 * port rows are not fixed: buildRows() makes one for each port of the node, and fillFrom() then
 * sets their channels, so a changed node or port count calls for a rebuild followed by a refresh.
 * Choices are written straight to the node and reported as finished edits.
 */
#include "ui/editors/io/MidiSplitterEditorPanel.h"

#include "composition/io/MidiSplitterNode.h"
#include "ui/editors/io/IoPanelLook.h"

namespace kalvo
{

MidiSplitterEditorPanel::MidiSplitterEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    iopanel::styleCaption (countLabel);
    iopanel::styleStatus (hintLabel);
    hintLabel.setText ("Filters by incoming channel - use Set MIDI Channel to assign one", juce::dontSendNotification);

    countBox.setTitle ("Number of Outputs");

    for (int count = 1; count <= MidiSplitterNode::maxPorts; ++count)
        countBox.addItem (juce::String (count), count);

    addAndMakeVisible (countLabel);
    addAndMakeVisible (countBox);
    addAndMakeVisible (hintLabel);

    countBox.onChange = [this]
    {
        auto* splitter = getSplitter();

        if (splitter == nullptr)
            return;

        // The count goes into the node first, because the rebuild reads it from there. The count
        // box is not one of the port rows, so it survives the rebuild that its own callback
        // starts.
        splitter->setNumPorts (juce::jmax (1, countBox.getSelectedId()));
        rebuildPortRows();
        refreshFromNode();

        if (onNodeChanged)
            onNodeChanged (true);
    };

    const auto* typed = kindCast<MidiSplitterNode> (node);
    buildRows (typed);

    if (typed != nullptr)
        fillFrom (*typed);
}

MidiSplitterNode* MidiSplitterEditorPanel::getSplitter() const { return kindCast<MidiSplitterNode> (getNode()); }

void MidiSplitterEditorPanel::setNode (CompositionNode* node)
{
    NodeEditorPanel::setNode (node);
    rebuildPortRows();
    refreshFromNode();
}

int MidiSplitterEditorPanel::getPreferredHeight() const
{
    const auto* splitter = getSplitter();
    // Each port adds 28 pixels, the 24 of its row and the gap of 4 used in resized(): with 4 ports
    // the result is 116 + 112 = 228.
    return 116 + 28 * (splitter != nullptr ? splitter->getNumPorts() : MidiSplitterNode::defaultPortCount);
}

void MidiSplitterEditorPanel::rebuildPortRows() { buildRows (getSplitter()); }

void MidiSplitterEditorPanel::buildRows (const MidiSplitterNode* node)
{
    // Destroying the old rows also takes their controls off the panel. Without a node the loop
    // adds none, and the list stays empty.
    portRows.clear();

    for (int port = 0; node != nullptr && port < node->getNumPorts(); ++port)
    {
        // Each row is allocated separately, so its address stays the same when the vector grows;
        // the callback below keeps a pointer to the row's box.
        auto row = std::make_unique<PortRow>();
        row->label.setText ("Out " + juce::String (port + 1), juce::dontSendNotification);
        iopanel::styleCaption (row->label);
        row->channel.addItem ("Omni", 1);

        for (int channel = 1; channel <= 16; ++channel)
            row->channel.addItem (juce::String (channel), channel + 1);

        row->channel.setTitle ("Output " + juce::String (port + 1) + " Channel");
        row->channel.onChange = [this, port, box = &row->channel]
        {
            if (auto* splitter = getSplitter())
            {
                // Id 1 is "Omni" and becomes 0, and channel 5 has id 6 and becomes 5.
                splitter->setPortChannel (port, box->getSelectedId() - 1);

                if (onNodeChanged)
                    onNodeChanged (true);
            }
        };

        addAndMakeVisible (row->label);
        addAndMakeVisible (row->channel);
        portRows.push_back (std::move (row));
    }

    // New rows have no bounds yet, and the panel's own size need not have changed, so the layout
    // is run by hand. The owner hears of it afterwards, as the preferred height depends on the
    // port count.
    resized();

    if (onLayoutChanged)
        onLayoutChanged();
}

void MidiSplitterEditorPanel::refreshFromNode()
{
    if (const auto* splitter = getSplitter())
        fillFrom (*splitter);
}

void MidiSplitterEditorPanel::fillFrom (const MidiSplitterNode& node)
{
    countBox.setSelectedId (node.getNumPorts(), juce::dontSendNotification);

    // Goes by the rows that exist, which is why buildRows() has to run first when the port count
    // has changed.
    for (size_t port = 0; port < portRows.size(); ++port)
        portRows[port]->channel.setSelectedId (node.getPortChannel ((int) port) + 1, juce::dontSendNotification);
}

void MidiSplitterEditorPanel::resized()
{
    NodeEditorPanel::resized();
    auto area = getContentBounds().reduced (8, 4);

    iopanel::placeCaptioned (iopanel::takeRow (area, 24, 8), countLabel, 80, countBox, 64);

    for (auto& row : portRows)
        iopanel::placeCaptioned (iopanel::takeRow (area, 24, 4), row->label, 80, row->channel, 80);

    hintLabel.setBounds (iopanel::takeRow (area, 20));
}

} // namespace kalvo
