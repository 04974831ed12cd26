#pragma once

#include "ui/editors/instruments/InstrumentEditorPanel.h"
#include "ui/modulation/AdsrShapeEditor.h"
#include "ui/widgets/ParamKnob.h"
#include "ui/widgets/SectionBlock.h"

#include <array>

namespace kalvo
{

namespace engine
{
class FourOscPlugin;
}

/** The editor of a node that hosts the built-in four-oscillator synth: four
    oscillator rows (wave, level, tune, fine, pulse width), the filter with its
    envelope, the amplitude envelope, voice mode, voice count and master level,
    and the node's gain and pan.

    The plug-in owns the sound: every edit writes the whole control set into
    it, and the controls are re-read after binding, presets and randomise, the
    continuous ones at 15 Hz. The plug-in is looked up through the node (by id)
    at each use. Message thread only. */
class QuadrelEditorPanel : public InstrumentEditorPanel
{
public:
    static constexpr int numRows = 4;

    struct OscillatorRow
    {
        juce::Label label;
        juce::ComboBox waveBox;
        juce::Slider levelSlider, tuneSlider, fineSlider, pulseWidthSlider;
    };

    explicit QuadrelEditorPanel (CompositionNode* node);

    void resized() override;
    int getPreferredHeight() const override;
    void coloursChanged() override;
    void showPresetMenu() override;
    void refreshControls() override;
    void registerKnobs() override;
    void randomize() override;
    void syncFromPlugin() override;

    /** The bound node's four-oscillator synth; null without one. */
    engine::FourOscPlugin* getFourOscPlugin() const;
    /** Applies factory preset index (0-based) and refreshes; one undo step. Out-of-range does nothing. */
    void applyPreset (int index);

    /** The cutoff knob's readout: the note number as Hz, from 1000 Hz on as kHz. */
    static juce::String cutoffText (double noteNumber);

    OscillatorRow& getRow (int index) noexcept { return oscRows[(size_t) index]; }
    juce::ComboBox& getFilterTypeBox() noexcept { return filterTypeBox; }
    juce::ComboBox& getVoiceModeBox() noexcept { return voiceModeBox; }
    ParamKnob& getCutoffKnob() noexcept { return cutoffKnob; }
    ParamKnob& getResonanceKnob() noexcept { return resonanceKnob; }
    ParamKnob& getEnvAmountKnob() noexcept { return envAmountKnob; }
    ParamKnob& getVoicesKnob() noexcept { return voicesKnob; }
    ParamKnob& getMasterLevelKnob() noexcept { return masterLevelKnob; }
    AdsrShapeEditor& getAmpEnvelope() noexcept { return ampEnvelope; }
    AdsrShapeEditor& getFilterEnvelope() noexcept { return filterEnvelope; }
    SectionBlock& getSection (int index) noexcept { return *sections[(size_t) index]; }

private:
    void setupControls();
    void setupRow (int index);
    void applyControlsToPlugin();
    /** The row sliders and the four parameter knobs show the plug-in's values, without notification. */
    void showContinuousValues (const engine::FourOscPlugin&);
    void layoutOscillators (juce::Rectangle<int> content);

    SectionBlock oscillatorsSection { "Oscillators" }, filterSection { "Filter" },
        ampEnvelopeSection { "Amplitude envelope" }, filterEnvelopeSection { "Filter envelope" },
        masterSection { "Master" }, outputSection { "Output" };
    std::array<SectionBlock*, 6> sections { &oscillatorsSection,    &filterSection, &ampEnvelopeSection,
                                            &filterEnvelopeSection, &masterSection, &outputSection };
    std::array<OscillatorRow, numRows> oscRows;
    std::array<juce::Label, 4> columnLabels;
    juce::ComboBox filterTypeBox;
    ParamKnob cutoffKnob { "Cutoff", "Filter cutoff" }, resonanceKnob { "Resonance", "Filter resonance" },
        envAmountKnob { "Env amt", "Filter env amount (-1 to 1)" };
    AdsrShapeEditor ampEnvelope, filterEnvelope;
    juce::ComboBox voiceModeBox;
    ParamKnob voicesKnob { "Voices", "Voice count" }, masterLevelKnob { "Level", "Master level (dB)" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuadrelEditorPanel)
};

} // namespace kalvo
