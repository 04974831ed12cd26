#pragma once

#include "ui/canvas/SampleNodeComponent.h"

#include <array>

namespace kalvo
{

class Waveform;

/** A Waveform card: the loop's audio with a playhead per playing lane, and an
    output per lane when the lanes play on tracks of their own. */
class WaveformNodeComponent : public SampleNodeComponent
{
public:
    explicit WaveformNodeComponent (CompositionNode* node);

    int getNumOutputs() const override;
    void refreshFromNode() override;

protected:
    void paintAudioMarks (juce::Graphics&, juce::Rectangle<float> body) override;

private:
    Waveform* const waveform;
    std::array<double, 4> playheads {};
};

} // namespace kalvo
