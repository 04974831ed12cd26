#pragma once

#include "engine/Plugin.h"
#include "engine/dsp/FourBandEqualiser.h"

namespace kalvo::engine
{

/** Four-band equaliser: low shelf, two peaks, high shelf. Per band a frequency
    (Hz, 20..20000), a gain (dB, -20..20) and a Q (0.1..4); parameter ids
    "Low-pass freq/gain/Q", "Mid freq/gain/Q 1", "Mid freq/gain/Q 2",
    "High-pass freq/gain/Q". */
class EqualiserPlugin : public Plugin
{
    KALVO_CLASS_TAG (EqualiserPlugin, Plugin)
public:
    explicit EqualiserPlugin (const PluginCreationInfo&);
    ~EqualiserPlugin() override;

    static constexpr const char* xmlTypeName = "4bandEq";

    juce::String getName() const override { return "4-Band Equaliser"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() noexcept override;
    void applyToBuffer (const PluginRenderContext&) noexcept override;

    /** Flat: all gains 0 dB; low 80 Hz, mids 3000 and 5000 Hz, high 17000 Hz; Q 0.5. Message thread. */
    void resetToDefault();

    juce::CachedValue<float> loFreqValue, loGainValue, loQValue, midFreqValue1, midGainValue1, midQValue1,
        midFreqValue2, midGainValue2, midQValue2, hiFreqValue, hiGainValue, hiQValue;

    AutomatableParameter::Ptr loFreq, loGain, loQ, midFreq1, midGain1, midQ1, midFreq2, midGain2, midQ2, hiFreq, hiGain,
        hiQ;

private:
    void pushBandsToEqualiser() noexcept;

    FourBandEqualiser equaliser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqualiserPlugin)
};

} // namespace kalvo::engine
