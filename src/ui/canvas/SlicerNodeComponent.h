#pragma once

#include "ui/canvas/SampleNodeComponent.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

class Slicer;

/** A Slicer card: MIDI in on port 0, the audio to slice on port 1; the audio
    with its slice markers and the sounding slices lit. */
class SlicerNodeComponent : public SampleNodeComponent
{
public:
    explicit SlicerNodeComponent (CompositionNode* node);

    int getNumInputs() const override { return 2; }
    juce::Colour getInputPortColour (int port) const override
    {
        return port == 1 ? KalvoTheme::audioPort() : KalvoTheme::midiPort();
    }
    void refreshFromNode() override;

protected:
    void paintAudioMarks (juce::Graphics&, juce::Rectangle<float> body) override;

private:
    Slicer* const slicer;
};

} // namespace kalvo
