#pragma once

#include "ui/canvas/SampleNodeComponent.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

class Granular;

/** A Granular card: the audio with the grain position and a dot per sounding grain (up to 8). */
class GranularNodeComponent : public SampleNodeComponent
{
public:
    explicit GranularNodeComponent (CompositionNode* node);

    juce::Colour getNodeColour() const override { return KalvoTheme::nodeTypeColour (11); }
    void refreshFromNode() override;

protected:
    void paintAudioMarks (juce::Graphics&, juce::Rectangle<float> body) override;

private:
    Granular* const granular;
};

} // namespace kalvo
