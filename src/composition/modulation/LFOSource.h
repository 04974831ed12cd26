#pragma once

#include "composition/modulation/ModSource.h"
#include "composition/modulation/SourceRandom.h"

namespace kalvo
{

/** A low-frequency oscillator, free-running in hertz or locked to a note
    division of the transport. Six waves: sine, triangle, square, saw, reverse
    saw and a random value held for each cycle.

    Free, it runs on the elapsed seconds of the clock steps (so it stands while
    the transport is stopped and ignores jumps); synced, its phase is a pure
    function of the beat, following jumps, loops and tempo changes exactly.
*/
class LFOSource : public ModSource
{
    KALVO_CLASS_TAG (LFOSource, ModSource)
public:
    enum Waveform : int
    {
        sine = 0,
        triangle = 1,
        square = 2,
        saw = 3,
        reverseSaw = 4,
        randomHold = 5
    };

    static constexpr float minFrequencyHz = 0.01f, maxFrequencyHz = 40.0f;

    LFOSource();
    ~LFOSource() override;

    float getValue() const override;
    float getValueAtRate (float rateMultiplier) const override;
    void advance (double elapsedSeconds) override;
    void reset() override;
    void setRandomSeed (std::uint64_t seed) override;
    void syncToTransport() override;

    std::vector<SourceParamDescriptor> getModulatableSourceParams() const override;
    void clearParamOffsets() override;
    void addParamOffset (const juce::String& parameterId, float amount) override;

    juce::ValueTree toValueTree() const override;
    void fromValueTree (const juce::ValueTree& tree) override;

    /** The cycle position after the last advance, 0 <= phase < 1. */
    double getPhase() const noexcept { return phase; }

    //==============================================================================
    SourceSetting<float> frequency { 1.0f }; // Hz, used within 0.01..40
    SourceSetting<int> waveform { sine };
    SourceSetting<float> phaseOffset { 0.0f }; // cycles
    SourceSetting<bool> unipolar { false }; // output 0..1
    SourceSetting<int> syncMode { 0 }; // 0 free, 1 note division
    SourceSetting<int> noteDivision { 3 }; // "1/4"

private:
    float waveAt (double position) const noexcept;
    double syncedPhaseAt (double beat) const noexcept;

    SourceSetting<float> frequencyOffset { 0.0f };
    double phase = 0.0, lastCycle = 0.0;
    float heldValue = 0.0f;
    SourceRandom generator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOSource)
};

} // namespace kalvo
