#pragma once

#include "ui/editors/NodeEditorPanel.h"

#include <memory>
#include <vector>

namespace kalvo
{

class MidiSplitterNode;

/** The editor of a MIDI splitter node: how many outputs it has and the
    channel each output lets through. Fewer outputs keep the channels of the
    ports beyond them in the node. Every choice is one finished edit.
    Message thread. */
class MidiSplitterEditorPanel : public NodeEditorPanel
{
public:
    explicit MidiSplitterEditorPanel (CompositionNode* node);

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override;
    void resized() override;

    /** One row (label and channel box) per output port of the node. */
    void rebuildPortRows();
    void refreshFromNode();

    MidiSplitterNode* getSplitter() const;

    juce::ComboBox& getCountBox() noexcept { return countBox; }
    int getNumPortRows() const noexcept { return (int) portRows.size(); }
    juce::Label& getPortLabel (int port) noexcept { return portRows[(size_t) port]->label; }
    juce::ComboBox& getPortBox (int port) noexcept { return portRows[(size_t) port]->channel; }

private:
    struct PortRow
    {
        juce::Label label;
        juce::ComboBox channel;
    };

    void buildRows (const MidiSplitterNode* node);
    void fillFrom (const MidiSplitterNode& node);

    juce::Label countLabel { {}, "Outputs" }, hintLabel;
    juce::ComboBox countBox;
    std::vector<std::unique_ptr<PortRow>> portRows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSplitterEditorPanel)
};

} // namespace kalvo
