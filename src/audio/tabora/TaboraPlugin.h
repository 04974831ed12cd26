#pragma once

#include "audio/BuiltInSynth.h"
#include "audio/tabora/TaboraVoice.h"

#include <atomic>

namespace kalvo
{

/** The built-in wavetable synth ("kalvo_tabora"): 16 voices of two morphing
    wavetable oscillators with unison, a multimode filter with its envelope, an
    amplitude envelope and an LFO (TaboraVoice), then an optional chorus and an
    optional reverb.

    Settings are public atomics, named as the "TaboraPatch" keys: the editor,
    presets and the patch reader write them on the message thread, the audio
    thread reads them once per block. Sixteen of them are automatable
    parameters of the same id, which overwrite their setting at the start of
    every block (osc1Morph, osc2Morph, osc1Level, osc2Level, osc1Detune,
    osc2Detune, osc1Pan, osc2Pan, filterFreq, filterReso, filterEnvAmount,
    lfoRate, lfoDepth, chorusMix, reverbMix, masterLevel); set those through
    their parameter.
*/
class TaboraPlugin : public BuiltInSynth<TaboraVoice>
{
    KALVO_CLASS_TAG (TaboraPlugin, BuiltInSynth<TaboraVoice>)
public:
    explicit TaboraPlugin (const engine::PluginCreationInfo&);
    ~TaboraPlugin() override;

    static constexpr const char* xmlTypeName = "kalvo_tabora";
    static constexpr const char* patchType = "TaboraPatch";
    static constexpr float defaultOutputTrim = 0.32f;

    juce::String getName() const override { return "Tabora"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getSelectableDescription() override { return "Tabora Wavetable Synth"; }

    std::atomic<float>* findFloatSetting (const juce::String& id) override;

    //==============================================================================
    /** The "TaboraPatch" tree of every setting; parameter-backed keys hold the
        parameter's own value (not a modulated or half-smoothed one). Message thread. */
    juce::ValueTree toValueTree() const;

    /** Reads a "TaboraPatch" tree: each key into its setting (missing keys take
        their defaults, damaged numbers too), then sets the parameter of every
        parameter key the tree holds. Message thread. */
    void fromValueTree (const juce::ValueTree&);

    //==============================================================================
    std::atomic<int> osc1Wavetable { 0 };
    std::atomic<float> osc1Morph { 0.0f }, osc1Tune { 0.0f }, osc1Fine { 0.0f }, osc1Level { 1.0f };
    std::atomic<int> osc1Unison { 1 };
    std::atomic<float> osc1Detune { 0.0f }, osc1Pan { 0.0f };

    std::atomic<int> osc2Wavetable { 0 };
    std::atomic<float> osc2Morph { 0.5f }, osc2Tune { 0.0f }, osc2Fine { 0.0f }, osc2Level { 0.0f };
    std::atomic<int> osc2Unison { 1 };
    std::atomic<float> osc2Detune { 0.0f }, osc2Pan { 0.0f };

    std::atomic<int> filterType { 1 }; // 0 off, 1 low, 2 high, 3 band pass; others off
    std::atomic<float> filterFreq { 8000.0f }, filterReso { 0.0f }, filterEnvAmount { 0.3f };
    std::atomic<float> ampAttack { 0.01f }, ampDecay { 0.1f }, ampSustain { 0.8f }, ampRelease { 0.3f };
    std::atomic<float> filtAttack { 0.01f }, filtDecay { 0.3f }, filtSustain { 0.5f }, filtRelease { 0.3f };

    std::atomic<int> lfoWave { 0 }; // sine, triangle, saw, square, sample and hold
    std::atomic<int> lfoDest { 0 }; // osc 1 morph, osc 2 morph, pitch, cutoff
    std::atomic<float> lfoRate { 2.0f }, lfoDepth { 0.0f };
    // The chorus, reverb, master level, trim, voice mode and count: BuiltInSynth.

private:
    void copySettingsForBlock() noexcept override;

    const WavetableBank& bank;
    TaboraSettings blockSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaboraPlugin)
};

} // namespace kalvo
