#pragma once

#include "ui/canvas/BadgeNodeComponent.h"

namespace kalvo
{

class MidiSplitterNode;

/** The card of a MIDI splitter node (badge "SPLIT"): one output per port the
    node offers; it grows with its outputs. */
class MidiSplitterNodeComponent : public BadgeNodeComponent
{
public:
    explicit MidiSplitterNodeComponent (CompositionNode* node);

    int getNumOutputs() const override { return numPorts; }
    juce::Colour getNodeColour() const override;
    void refreshFromNode() override;

    static int heightFor (int ports) { return juce::jmax (90, 24 * ports + 20); }

private:
    MidiSplitterNode* const splitter;
    int numPorts = 1;
};

} // namespace kalvo
