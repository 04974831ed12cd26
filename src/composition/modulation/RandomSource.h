#pragma once

#include "composition/modulation/ModSource.h"
#include "composition/modulation/SourceRandom.h"

namespace kalvo
{

/** Random values at a rate in changes per beat of the transport: held
    ("Sample & Hold"), glided towards ("Smooth"), or a new draw on every tick
    shaped only by the smoothing ("Noise"). Seeded through the matrix, its draws
    repeat exactly for the same seed and the same ticks.
*/
class RandomSource : public ModSource
{
    KALVO_CLASS_TAG (RandomSource, ModSource)
public:
    enum Mode : int
    {
        sampleAndHold = 0,
        smoothed = 1,
        noise = 2
    };

    static constexpr float minRate = 0.25f, maxRate = 16.0f;

    RandomSource();
    ~RandomSource() override;

    float getValue() const override { return value; }
    void advance (double elapsedSeconds) override;
    void reset() override;
    void setRandomSeed (std::uint64_t seed) override;
    void syncToTransport() override;

    std::vector<SourceParamDescriptor> getModulatableSourceParams() const override;
    void clearParamOffsets() override;
    void addParamOffset (const juce::String& parameterId, float amount) override;

    juce::ValueTree toValueTree() const override;
    void fromValueTree (const juce::ValueTree& tree) override;

    SourceSetting<int> mode { sampleAndHold };
    SourceSetting<float> rate { 1.0f }; // changes per beat, used within 0.25..16
    SourceSetting<float> smoothness { 0.0f }; // 0..1, higher glides slower

private:
    void drawValueAndTarget() noexcept;

    SourceSetting<float> rateOffset { 0.0f }, smoothnessOffset { 0.0f };
    SourceRandom generator;
    float value = 0.0f, target = 0.0f;
    double phase = 0.0;
    std::int64_t lastIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomSource)
};

} // namespace kalvo
