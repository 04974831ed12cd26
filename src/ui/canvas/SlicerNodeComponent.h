#pragma once

#include "ui/canvas/SampleNodeComponent.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

/** A Slicer card: MIDI in on port 0, the audio to slice on port 1. */
class SlicerNodeComponent : public SampleNodeComponent
{
public:
    explicit SlicerNodeComponent (CompositionNode* node) : SampleNodeComponent (node) {}

    int getNumInputs() const override { return 2; }
    juce::Colour getInputPortColour (int port) const override
    {
        return port == 1 ? KalvoTheme::audioPort() : KalvoTheme::midiPort();
    }
};

} // namespace kalvo
