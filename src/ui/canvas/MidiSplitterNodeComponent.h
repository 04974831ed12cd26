#pragma once

#include "ui/canvas/BadgeNodeComponent.h"

namespace kalvo
{

class MidiSplitterNode;

/** The card of a MIDI splitter node (badge "SPLIT"): one output per port the
    node offers, each labelled with the channel it lets through; it grows with
    its outputs. */
class MidiSplitterNodeComponent : public BadgeNodeComponent
{
public:
    explicit MidiSplitterNodeComponent (CompositionNode* node);

    int getNumOutputs() const override { return numPorts; }
    juce::Colour getNodeColour() const override;
    void refreshFromNode() override;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) override;

    /** The label beside an output: "in Ch 3", or "in All" for a port that takes every channel. */
    juce::String getPortChannelLabel (int port) const;

    static int heightFor (int ports) { return juce::jmax (90, 24 * ports + 20); }

private:
    MidiSplitterNode* const splitter;
    int numPorts = 1;
};

} // namespace kalvo
