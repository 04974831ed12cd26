#pragma once

#include "ui/canvas/NodeComponent.h"
#include "engine/plugins/LevelMeasurer.h"

#include <memory>
#include <vector>

namespace kalvo
{

class KalvoProject;
class MixerNode;

/** The Mixer card: a level meter for every connected channel, polled from the
    level measurer of the track that feeds the channel, and the two bus send
    and return ports on its bottom edge.

    A meter's client is attached to at most one measurer and is never removed
    from a measurer whose track the project has already deleted: the edit is
    searched for it first. Message thread. */
class MixerNodeComponent : public NodeComponent
{
public:
    struct MeterState
    {
        float level = 0.0f;
        float peak = 0.0f;
        engine::LevelMeasurer::Client client;
        engine::LevelMeasurer* measurer = nullptr;
    };

    static constexpr int defaultChannels = 8;

    MixerNodeComponent (CompositionNode* node, KalvoProject* project);
    ~MixerNodeComponent() override;

    /** 120 x max(100, 16 c + 64) for c channels; rebuilds the meters. Called when the channel count changes. */
    void updateSize();
    void rebuildMeters();
    void detachMeters();
    /** The measurer when a track of the project's edit still owns it, else null. */
    engine::LevelMeasurer* findLiveMeasurer (engine::LevelMeasurer*) const;
    const std::vector<std::unique_ptr<MeterState>>& getMeters() const noexcept { return meters; }

    /** dB to a meter value 0..1 (0 at -100 dB and below). */
    static float meterValueForDb (float dB);
    static int heightForChannels (int channels) { return juce::jmax (100, 16 * channels + 64); }

    int getNumInputs() const override { return channelCount() + 2; }
    int getNumOutputs() const override { return 2; }
    juce::Point<float> getInputPortPosition (int port) const override;
    juce::Point<float> getOutputPortPosition (int port) const override;
    juce::Colour getInputPortColour (int port) const override;
    juce::Colour getOutputPortColour (int port) const override;
    void refreshFromNode() override;
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) override;

private:
    int channelCount() const;
    engine::LevelMeasurer* findWantedMeasurer (int channel) const;

    MixerNode* const mixer;
    KalvoProject* const project;
    std::vector<std::unique_ptr<MeterState>> meters;
};

} // namespace kalvo
