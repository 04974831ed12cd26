#pragma once

#include "ui/canvas/BadgeNodeComponent.h"

namespace kalvo
{

class MidiOutputNode;

/** The card of a MIDI output node (badge "OUT"): where its MIDI goes and on
    which channel. */
class MidiOutputNodeComponent : public BadgeNodeComponent
{
public:
    explicit MidiOutputNodeComponent (CompositionNode* node);

    int getNumOutputs() const override { return 0; }
    juce::Colour getNodeColour() const override;
    juce::String getMainLine() const override;
    juce::String getSecondLine() const override;

protected:
    juce::Colour getBadgeColour() const override;

private:
    MidiOutputNode* const midiOutput;
};

} // namespace kalvo
