#pragma once

#include "engine/Plugin.h"
#include "ui/editors/NodeEditorPanel.h"
#include "ui/editors/instruments/EffectKnob.h"
#include "ui/editors/instruments/EffectToggle.h"
#include "ui/editors/instruments/PanelOutputControls.h"
#include "ui/widgets/SectionBlock.h"
#include "ui/widgets/UiFrameClock.h"

#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

class PluginNode;

/** The editor of a node that hosts one of the built-in effects ("reverb",
    "delay", "eq", "compressor", "chorus", "phaser", "filter", "utility"): a
    description line, the kind's knobs in two titled sections (four band
    sections for "eq"), the node's output gain and pan, and Randomize and
    Presets in the header.

    The plug-in owns every setting: each control writes its value as it
    changes, and the controls are re-read when the panel is bound, after a
    preset or a randomisation, and (automatable parameters) at 15 Hz. The panel
    finds its node by id; its controls belong to the plug-in they were built
    for, and a node that holds another plug-in after an undo or a reload gets
    its controls built again. Message thread only. */
class InternalEffectEditorPanel : public NodeEditorPanel, public UiFrameClock::Listener
{
public:
    static constexpr int frameRateHz = 15;
    static constexpr int wideWidth = 760, wideEqWidth = 1000;

    explicit InternalEffectEditorPanel (CompositionNode* node);
    ~InternalEffectEditorPanel() override;

    /** Set by the owner: "Save as Preset..." and "Browse All...". */
    std::function<void()> onSavePreset, onBrowsePresets;

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override;
    int getContentHeight() const override { return getPreferredHeight(); }
    void coloursChanged() override;
    void resized() override;

    void frameTick() override;
    bool wantsFrameTick() override { return UiFrameClock::isShowing (*this); }

    /** Every control shows the plug-in's value, without notification. */
    void refreshControls();
    void showPresetMenu();
    /** Writes the kind's preset (0-based) when the plug-in is of the kind, then refreshes; one undo step. */
    void applyPreset (int index);
    /** Random values within the kind's ranges, then a refresh; one undo step. */
    void randomize();

    /** "4.00:1", or "INF:1" at 0.001 and below. */
    static juce::String ratioToText (double inverseRatio);
    /** "inf" or "∞" gives 0; a positive number x gives min(0.95, 1/x); anything else keeps previous. */
    static double textToRatio (const juce::String& text, double previous);

    const juce::String& getEffectType() const noexcept { return effectType; }
    /** The knob with the caption, or null. */
    EffectKnob* findKnob (const juce::String& caption) const;
    const std::vector<std::unique_ptr<EffectKnob>>& getKnobs() const noexcept { return knobs; }
    const std::vector<std::unique_ptr<EffectToggle>>& getToggles() const noexcept { return toggles; }
    juce::ComboBox* getModeBox() const noexcept { return modeBox.get(); }
    juce::Label& getDescriptionLabel() noexcept { return descriptionLabel; }
    SectionBlock& getPrimarySection() noexcept { return primarySection; }
    SectionBlock& getSecondarySection() noexcept { return secondarySection; }
    SectionBlock& getOutputSection() noexcept { return outputSection; }
    SectionBlock& getBandSection (int band) noexcept { return *bandSections[(size_t) band]; }
    PanelOutputControls& getOutputControls() noexcept { return output; }

private:
    struct KnobSpec
    {
        const char* caption;
        double minimum, maximum, interval, doubleClick;
        const char* tooltip;
        const char* suffix;
        double skewMidpoint;
    };

    PluginNode* getPluginNode() const;
    engine::Plugin* getKindPlugin() const;
    void buildControlsForType();
    void clearKindControls();
    EffectKnob* addParamKnob (engine::AutomatableParameter::Ptr parameter, const KnobSpec& spec);
    EffectKnob* addCachedKnob (const KnobSpec& spec, double currentValue, std::function<void (float)> setter);
    EffectKnob* addKnob (engine::AutomatableParameter::Ptr parameter, const KnobSpec& spec, double value);
    /** The status readout under the knob's caption, with 2 decimals. */
    void setupKnobReadout (EffectKnob& knob, const KnobSpec& spec);
    void addParamToggle (engine::AutomatableParameter::Ptr parameter, const juce::String& text,
                         const juce::String& tooltip);
    void addEqBand (int band);
    void setupRatioKnob (EffectKnob& knob);
    void layoutKnobsByIndex (juce::Rectangle<int> sectionBounds, std::initializer_list<int> indices, int maxWidth);
    void reportLiveEdit();
    void reportFinishedEdit();

    juce::String effectType;
    engine::Plugin::Ptr builtFor;
    SectionBlock primarySection { {} }, secondarySection { {} }, outputSection { "Output" };
    std::vector<std::unique_ptr<SectionBlock>> bandSections;
    juce::Label descriptionLabel;
    std::vector<std::unique_ptr<EffectKnob>> knobs;
    std::unique_ptr<juce::Label> modeLabel;
    std::unique_ptr<juce::ComboBox> modeBox;
    std::vector<std::unique_ptr<EffectToggle>> toggles;
    PanelOutputControls output { "Gain", "Pan" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalEffectEditorPanel)
};

} // namespace kalvo
