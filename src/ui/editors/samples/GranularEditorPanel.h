#pragma once

#include "ui/editors/samples/GranularWaveformDisplay.h"
#include "ui/editors/samples/SampleSourceEditorPanel.h"
#include "ui/widgets/ParamKnob.h"
#include "ui/widgets/SectionBlock.h"

#include <array>
#include <memory>
#include <random>

namespace kalvo
{

class Granular;

/** The editor of a Granular node: its audio with the grain position and
    scatter, eight grain knobs in two sections, free-running or note-triggered
    grains, the grain envelope, load (dialog, drop, the wave library), a random
    library wave with random grain settings, and save or drag out the audio as
    WAV. Knobs are live edits; the mode, the envelope and every reload are one
    undo step each. Message thread. */
class GranularEditorPanel : public SampleSourceEditorPanel
{
public:
    using GranularWaveformDisplay = kalvo::GranularWaveformDisplay;

    static constexpr int wideWidth = 900, rowHeight = 30, controlRowWidth = 424;

    struct KnobSpec
    {
        const char* caption;
        const char* parameterId;
        double minimum, maximum, step, defaultValue;
        const char* tooltip;
        const char* title;
        const char* readout;
        const char* suffix;
    };
    static const std::array<KnobSpec, 8> knobSpecs;

    explicit GranularEditorPanel (CompositionNode* node);
    ~GranularEditorPanel() override;

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override;

    bool loadFile (const juce::File& file) override;
    void loadLibraryWave (int itemId) override;
    /** A random library wave with random grain settings, free-running, a random envelope. */
    void randomizeFromLibrary();
    void showLoadFileDialog();
    void showSaveWavDialog();
    void toggleMode();
    void refreshFromNode();

    /** The shared generator of the randomize action (one for the process). */
    static std::mt19937& random();

    Granular* getGranular() const;
    GranularWaveformDisplay& getDisplay() noexcept { return display; }
    ParamKnob& getKnob (size_t index) noexcept { return *knobs[index]; }
    juce::TextButton& getModeButton() noexcept { return modeButton; }
    juce::ComboBox& getEnvelopeBox() noexcept { return envelopeBox; }
    SectionBlock& getEngineSection() noexcept { return engineSection; }
    SectionBlock& getPitchSection() noexcept { return pitchSection; }

    void resized() override;

private:
    void rewireNode() override;
    void nodeReloaded() override;
    void knobChanged (size_t index);
    void envelopeChanged();
    void layoutKnobs (juce::Rectangle<int> frame, size_t first, size_t count, int maxWidth);

    GranularWaveformDisplay display;
    SectionBlock engineSection { "Grain engine" }, pitchSection { "Pitch & distribution" };
    std::array<std::unique_ptr<ParamKnob>, 8> knobs;
    juce::TextButton modeButton { "Free-Running" };
    juce::ComboBox envelopeBox;
    juce::Label envelopeLabel { {}, "Envelope" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GranularEditorPanel)
};

} // namespace kalvo
