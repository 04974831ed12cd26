#pragma once

#include "composition/modulation/MeteredSource.h"

namespace kalvo
{

/** Follows the level of a node's track (0..1): the peak since the previous
    tick, scaled by the sensitivity, approached with an attack time constant
    when rising and a release time constant when falling. Without a meter it
    keeps its last value.
*/
class EnvelopeFollowerSource : public MeteredSource
{
    KALVO_CLASS_TAG (EnvelopeFollowerSource, MeteredSource)
public:
    static constexpr float minTimeSeconds = 0.001f, maxTimeSeconds = 1.0f, maxSensitivity = 4.0f;
    static constexpr float floorDb = -60.0f;

    EnvelopeFollowerSource();
    ~EnvelopeFollowerSource() override;

    float getValue() const override { return value; }
    void advance (double elapsedSeconds) override;
    void reset() override { value = 0.0f; }

    std::vector<SourceParamDescriptor> getModulatableSourceParams() const override;
    void clearParamOffsets() override;
    void addParamOffset (const juce::String& parameterId, float amount) override;

    juce::ValueTree toValueTree() const override;
    void fromValueTree (const juce::ValueTree& tree) override;

    SourceSetting<float> attack { 0.01f }, release { 0.1f }, sensitivity { 1.0f };

private:
    SourceSetting<float> attackOffset { 0.0f }, releaseOffset { 0.0f }, sensitivityOffset { 0.0f };
    float value = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeFollowerSource)
};

} // namespace kalvo
