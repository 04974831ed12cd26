#pragma once

#include "ui/editors/instruments/InstrumentEditorPanel.h"
#include "ui/editors/instruments/SynthEffectControls.h"
#include "ui/modulation/AdsrShapeEditor.h"
#include "ui/widgets/ParamKnob.h"
#include "ui/widgets/SectionBlock.h"

#include <array>
#include <memory>

namespace kalvo
{

class TaboraPlugin;

/** The editor of a node that hosts the built-in wavetable synth: two
    wavetable oscillators (table, morph, tune, fine, level, unison, detune,
    pan) each beside a drawing of its current morphed cycle, the filter and
    both envelopes, the LFO, chorus, reverb, voice settings and master level,
    and the node's gain and pan.

    The plug-in owns the sound: every edit writes the whole control set into
    it; the controls are re-read after binding, presets and Randomize; only
    the wave drawings follow the plug-in at 15 Hz. The plug-in is looked up
    through the node (by id) at each use. Message thread only. */
class TaboraEditorPanel : public InstrumentEditorPanel
{
public:
    class WavetableDisplay;

    static constexpr int numOscillators = 2;

    struct OscillatorStrip
    {
        OscillatorStrip();
        ~OscillatorStrip();

        std::unique_ptr<WavetableDisplay> display;
        juce::ComboBox wavetableBox;
        ParamKnob morphKnob { "Morph", "Wavetable morph" }, tuneKnob { "Tune", "Tune (semitones)" },
            fineKnob { "Fine", "Fine tune (cents)" }, levelKnob { "Level", "Oscillator level" },
            unisonKnob { "Uni", "Unison voices" }, detuneKnob { "Detune", "Unison detune" },
            oscPanKnob { "Pan", "Oscillator pan" };
    };

    explicit TaboraEditorPanel (CompositionNode* node);
    ~TaboraEditorPanel() override;

    void resized() override;
    int getPreferredHeight() const override;
    void coloursChanged() override;
    void showPresetMenu() override;
    void refreshControls() override;
    void registerKnobs() override;
    void randomize() override;
    void syncFromPlugin() override;

    /** The bound node's wavetable synth; null without one. */
    TaboraPlugin* getTaboraPlugin() const;
    /** Applies factory preset index (0-based) and refreshes; one undo step. Out-of-range does nothing. */
    void applyPreset (int index);

    OscillatorStrip& getStrip (int index) noexcept { return strips[(size_t) index]; }
    /** The knob whose slider has that title ("Osc 1 Morph", "Filter Frequency", ...), or null. */
    ParamKnob* findKnob (const juce::String& title);
    /** The combo box with that title ("Filter Type", "Osc 2 Wavetable", ...), or null. */
    juce::ComboBox* findBox (const juce::String& title);
    juce::ToggleButton& getChorusToggle() noexcept { return effects.chorusToggle; }
    juce::ToggleButton& getReverbToggle() noexcept { return effects.reverbToggle; }
    AdsrShapeEditor& getAmpEnvelope() noexcept { return ampEnvelope; }
    AdsrShapeEditor& getFilterEnvelope() noexcept { return filterEnvelope; }
    SectionBlock& getSection (int index) noexcept { return *sections[(size_t) index]; }

private:
    void setupControls();
    void setupStrip (int index);
    void applyControlsToPlugin();
    void updateDisplays();
    void layoutOscillatorStrip (int index, juce::Rectangle<int> section);
    std::vector<ParamKnob*> allKnobs();

    std::array<int, numOscillators> lastTableIndex { -1, -1 };
    std::array<float, numOscillators> lastMorph { -1.0f, -1.0f };

    SectionBlock osc1Section { "Osc 1" }, osc2Section { "Osc 2" }, filterSection { "Filter" },
        ampEnvelopeSection { "Amplitude envelope" }, lfoSection { "LFO" }, filterEnvelopeSection { "Filter envelope" },
        chorusSection { "Chorus" }, reverbSection { "Reverb" }, masterSection { "Master" }, outputSection { "Output" };
    std::array<SectionBlock*, 10> sections { &osc1Section,        &osc2Section,   &filterSection,
                                             &ampEnvelopeSection, &lfoSection,    &filterEnvelopeSection,
                                             &chorusSection,      &reverbSection, &masterSection,
                                             &outputSection };
    std::array<OscillatorStrip, numOscillators> strips;
    juce::ComboBox filterTypeBox;
    ParamKnob cutoffKnob { "Cutoff", "Filter cutoff (Hz)" }, resonanceKnob { "Resonance", "Filter resonance" },
        envAmountKnob { "Env amt", "Filter env amount" };
    AdsrShapeEditor ampEnvelope, filterEnvelope;
    juce::ComboBox lfoWaveBox, lfoDestinationBox;
    ParamKnob lfoRateKnob { "Rate", "LFO rate (Hz)" }, lfoDepthKnob { "Depth", "LFO depth" };
    SynthEffectControls effects;
    juce::ComboBox voiceModeBox;
    ParamKnob voicesKnob { "Voices", "Voice count" }, masterLevelKnob { "Level", "Master level" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaboraEditorPanel)
};

} // namespace kalvo
