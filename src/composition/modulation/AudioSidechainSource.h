#pragma once

#include "composition/modulation/EnvelopeStages.h"
#include "composition/modulation/MeteredSource.h"

namespace kalvo
{

/** Runs an envelope while a node's track is above a threshold: a rising
    crossing starts the attack (from 0, also while releasing), a falling one
    starts the release. In envelope mode it decays to the sustain level while
    above; in gate mode it holds 1. Without a meter it keeps its last value.
*/
class AudioSidechainSource : public MeteredSource
{
    KALVO_CLASS_TAG (AudioSidechainSource, MeteredSource)
public:
    enum Mode : int
    {
        envelopeMode = 0,
        gateMode = 1
    };

    static constexpr float minThresholdDb = -60.0f, maxThresholdDb = 0.0f;
    static constexpr float minTimeSeconds = 0.001f, maxTimeSeconds = 1.0f;

    AudioSidechainSource();
    ~AudioSidechainSource() override;

    float getValue() const override { return stages.value; }
    void advance (double elapsedSeconds) override;
    void reset() override;

    std::vector<SourceParamDescriptor> getModulatableSourceParams() const override;
    void clearParamOffsets() override;
    void addParamOffset (const juce::String& parameterId, float amount) override;

    juce::ValueTree toValueTree() const override;
    void fromValueTree (const juce::ValueTree& tree) override;

    int getStage() const noexcept { return stages.stage; }

    SourceSetting<float> threshold { -20.0f }; // dB
    SourceSetting<int> mode { envelopeMode };
    SourceSetting<float> attack { 0.01f }, decay { 0.1f }, sustain { 0.7f }, release { 0.3f };

private:
    SourceSetting<float> thresholdOffset { 0.0f }, attackOffset { 0.0f }, decayOffset { 0.0f }, sustainOffset { 0.0f },
        releaseOffset { 0.0f };
    EnvelopeStages stages;
    bool above = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSidechainSource)
};

} // namespace kalvo
