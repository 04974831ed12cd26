#pragma once

#include "composition/nodes/CompositionNode.h"

namespace kalvo::engine
{
class AudioTrack;
}

namespace kalvo
{

/** Brings one input of the audio device into the graph (node type 19, "Audio
    Input"). The project gives it an audio track of its own whose input is the
    chosen device; the node's gain plays through that track's volume plug-in.
    Message thread only. */
class AudioInputNode : public CompositionNode
{
    KALVO_CLASS_TAG (AudioInputNode, CompositionNode)
public:
    static constexpr float minGainDb = -60.0f, maxGainDb = 6.0f;

    AudioInputNode();

    /** Clamps to -60..+6 dB, stores it and applies it to the track's volume
        plug-in when the node has a track with one. */
    void setGainDb (float dB);
    float getGainDb() const noexcept { return gainDb; }

    /** Set by the project when it wires the node (non-owning); applies the gain. */
    void setTrack (engine::AudioTrack* newTrack);
    engine::AudioTrack* getTrack() const noexcept { return track; }

    int getActivityCount() const override { return 0; }
    void advance (double) override {}
    bool wantsClockSteps() const noexcept override { return false; }
    void reset() override {}
    juce::ValueTree saveState() const override;
    /** The saved gain is clamped and applied like setGainDb. */
    void loadState (const juce::ValueTree& state) override;

    juce::String inputDevice; // name of the audio input device; empty = not chosen
    bool monoInput = false;

private:
    engine::AudioTrack* track = nullptr;
    float gainDb = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioInputNode)
};

} // namespace kalvo
