#pragma once

#include "composition/modulation/ModSource.h"

namespace kalvo
{

/** A loop of 1 to 256 step values (-1..1), stepped by the transport's beat at a
    rate in steps per beat or one step per note division, with an optional
    linear glide to the next step. A pure function of the transport position:
    it stands while the transport stands and follows every jump.

    The step vector changes size only under the matrix lock (setNumSteps);
    setStep writes one value in place.
*/
class StepSequencerSource : public ModSource
{
    KALVO_CLASS_TAG (StepSequencerSource, ModSource)
public:
    static constexpr int minSteps = 1, maxSteps = 256, defaultSteps = 8;
    static constexpr float minRate = 0.25f, maxRate = 16.0f;

    explicit StepSequencerSource (int numSteps = defaultSteps);
    ~StepSequencerSource() override;

    float getValue() const override;
    float getValueAtRate (float rateMultiplier) const override;
    void advance (double elapsedSeconds) override;
    void reset() override;
    void syncToTransport() override;

    std::vector<SourceParamDescriptor> getModulatableSourceParams() const override;
    void clearParamOffsets() override;
    void addParamOffset (const juce::String& parameterId, float amount) override;

    juce::ValueTree toValueTree() const override;
    void fromValueTree (const juce::ValueTree& tree) override;

    //==============================================================================
    int getNumSteps() const noexcept { return (int) steps.size(); }
    /** Clamped to 1..256; existing values stay, new steps are 0. Message thread. */
    void setNumSteps (int numSteps);
    /** 0 for an index outside the steps. */
    float getStep (int index) const noexcept;
    /** Clamped to -1..1; an index outside the steps is ignored. */
    void setStep (int index, float value) noexcept;

    int getCurrentStep() const noexcept { return currentStep; }
    double getStepFraction() const noexcept { return stepFraction; }

    SourceSetting<float> rate { 1.0f }; // steps per beat, used within 0.25..16
    SourceSetting<bool> smooth { false };
    SourceSetting<int> syncMode { 0 }; // 0 free (rate), 1 note division
    SourceSetting<int> noteDivision { 9 }; // "1/16"

private:
    void moveTo (double beat, float stepsPerBeat) noexcept;
    float stepsPerBeat (bool withOffset) const noexcept;
    float valueBetween (int index, double fraction) const noexcept;

    std::vector<std::atomic<float>> steps;
    SourceSetting<float> rateOffset { 0.0f };
    int currentStep = 0;
    double stepFraction = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSequencerSource)
};

} // namespace kalvo
