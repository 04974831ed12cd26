#pragma once

#include "ui/canvas/NodeComponent.h"

#include <cstdint>

namespace kalvo
{

class SampleSourceNode;

/** The shared card of the sample sources (Waveform, Slicer, Granular): the
    node's audio drawn as its thumbnail with each kind's marks over it, or
    "No Audio" while the node has none. */
class SampleNodeComponent : public NodeComponent
{
public:
    explicit SampleNodeComponent (CompositionNode* node);

    int getNumOutputs() const override;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) override;

protected:
    /** Repaints every frame while the thumbnail loads and once when it is done; true when it
        repainted for that reason. */
    bool refreshThumbnailReadiness();
    /** Repaints while any slice or grain sounds (mask non-zero); pulses when the node's activity count moved. */
    void refreshSounding (std::uint64_t soundingMask);
    /** Each kind's marks over the drawn thumbnail. */
    virtual void paintAudioMarks (juce::Graphics&, juce::Rectangle<float>) {}

    SampleSourceNode* const sampleNode;

private:
    bool thumbnailReady = false;
    int activityCount = 0;
};

} // namespace kalvo
