#pragma once

#include "engine/DerivedParameterCache.h"
#include "engine/Plugin.h"
#include "engine/dsp/FourOscVoice.h"
#include "engine/dsp/PitchBendTracker.h"
#include "engine/dsp/VoiceAllocator.h"

#include <array>

namespace kalvo::engine
{

/** The four-oscillator synth: four band-limited oscillators per voice, a
    state-variable filter with its own envelope, an amplitude envelope, up to 16
    voices (mono, legato or poly with stealing).

    Parameter ids, per oscillator n = 1..4: "level<n>" (dB, -100..0), "tune<n>"
    (semitones, -36..36), "fineTune<n>" (cents, -100..100), "pulseWidth<n>"
    (0.01..0.99). Global: "filterFreq" (a note number, 0..135.076232: 8.18 Hz to
    20 kHz), "filterResonance" (0..100), "filterAmount" (-1..1), "ampAttack",
    "ampDecay", "ampRelease", "filterAttack", "filterDecay", "filterRelease"
    (seconds, 0.001..5), "ampSustain", "filterSustain" (percent), "masterLevel"
    (dB, -100..0). Stored settings: "waveShape<n>" (0 off, 1 sine, 2 square,
    3 saw, 4 triangle, 5 noise), "filterType" (0 off, 1 low, 2 high, 3 band pass,
    4 notch), "voiceMode" (0 mono, 1 legato, 2 poly), "voices" (1..16).
*/
class FourOscPlugin : public Plugin, private juce::ValueTree::Listener
{
    KALVO_CLASS_TAG (FourOscPlugin, Plugin)
public:
    explicit FourOscPlugin (const PluginCreationInfo&);
    ~FourOscPlugin() override;

    static constexpr const char* xmlTypeName = "4osc";
    static constexpr int numOscillators = FourOscVoice::numOscillators;
    static constexpr float maxFilterNote = 135.076232f;
    static constexpr float silentLevelDb = -100.0f;

    juce::String getName() const override { return "4OSC"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() noexcept override;
    void applyToBuffer (const PluginRenderContext&) noexcept override;

    bool takesAudioInput() override { return false; }
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    int getNumOutputChannelsGivenInputs (int) override { return 2; }

    /** One oscillator's settings. */
    struct OscParams
    {
        OscParams (FourOscPlugin&, int oscNumber);
        ~OscParams();

        juce::CachedValue<int> waveShapeValue;
        juce::CachedValue<float> levelValue, tuneValue, fineTuneValue, pulseWidthValue;
        AutomatableParameter::Ptr level, tune, fineTune, pulseWidth;
    };

    juce::OwnedArray<OscParams> oscParams;

    juce::CachedValue<int> filterTypeValue, voiceModeValue, voicesValue;
    juce::CachedValue<float> filterFreqValue, filterResonanceValue, filterAmountValue, ampAttackValue, ampDecayValue,
        ampSustainValue, ampReleaseValue, filterAttackValue, filterDecayValue, filterSustainValue, filterReleaseValue,
        masterLevelValue;

    AutomatableParameter::Ptr filterFreq, filterResonance, filterAmount, ampAttack, ampDecay, ampSustain, ampRelease,
        filterAttack, filterDecay, filterSustain, filterRelease, masterLevel;

    /** Number of voices sounding now; any thread. */
    int getNumActiveVoices() const noexcept { return activeVoices.load (std::memory_order_relaxed); }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void copySettingsForAudio();
    AutomatableParameter* addAttachedParam (juce::CachedValue<float>&, const juce::String& id, const juce::String& name,
                                            juce::NormalisableRange<float>, float defaultValue,
                                            const juce::String& label = {});

    void handleMidiMessage (const juce::MidiMessage&) noexcept;
    void applyAction (const VoiceAllocator::Action&, float velocity) noexcept;
    void stopAllVoices (bool quickly) noexcept;
    void followVoiceSettings() noexcept;
    void renderVoices (juce::AudioBuffer<float>&, int start, int numSamples) noexcept;
    void setSmootherTargets() noexcept;

    /** What a block takes from the parameters, worked out again only when one of them changes. */
    struct ParameterTargets
    {
        struct Oscillator
        {
            float gain = 0.0f, semitones = 0.0f, pulseWidth = 0.0f;
        };

        std::array<Oscillator, numOscillators> oscillators {};
        float filterNote = 0.0f, resonance = 0.0f, amount = 0.0f, masterGain = 0.0f;
        AdsrEnvelope::Parameters ampEnvelope, filterEnvelope;
    };

    ParameterTargets readParameterTargets() const noexcept;
    DerivedParameterCache<ParameterTargets> parameterTargets;

    std::array<FourOscVoice, VoiceAllocator::maxVoices> voices;
    VoiceAllocator allocator;
    PitchBendTracker pitchBend;

    std::array<std::atomic<int>, numOscillators> waveShapeForAudio;
    std::atomic<int> filterTypeForAudio { 0 }, voiceModeForAudio { 2 }, voicesForAudio { 8 };
    std::atomic<int> activeVoices { 0 };

    struct OscSmoothers
    {
        juce::SmoothedValue<float> gain, semitones, pulseWidth;
    };

    std::array<OscSmoothers, numOscillators> oscSmoothers;
    juce::SmoothedValue<float> filterNoteSmoother, resonanceSmoother, amountSmoother, masterGainSmoother;
    FourOscVoice::Settings voiceSettings;
    float mixBuffer[FourOscVoice::maxSubBlockSamples] = {};
    float voiceLines[VoiceAllocator::maxVoices][FourOscVoice::maxSubBlockSamples] = {}; // each voice's part
    /** Renders every sounding voice's next n samples (n <= the sub-block) into mixBuffer. */
    void renderVoiceSubBlock (int n) noexcept;
    /** Renders voices side by side and lets the allocator know of those that ended. */
    void renderGroup (FourOscVoice* const* group, const int* voiceIndices, int numVoices, float* const* outputs,
                      int n) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FourOscPlugin)
};

} // namespace kalvo::engine
