/*
 * Declares a source card that edits one step sequencer through a grid, toggles, knobs and a
 * chooser. The card and its grid each hold a plain pointer to the source, so retire() must run
 * before the source is deleted.
 */
#pragma once

#include "ui/modulation/CaptionedKnob.h"
#include "ui/modulation/GlyphToggle.h"
#include "ui/modulation/SourceCardBase.h"
#include "ui/modulation/StepSeqGrid.h"

namespace kalvo
{

class StepSequencerSource;

/** The card of a step sequencer: the bar grid, free or synced step rate, step count and glide. Message thread. */
class StepSeqSourceCard : public SourceCardBase
{
public:
    // Holds the 80-pixel grid, the 4-pixel gap and the 40-pixel control row of layoutBody().
    static constexpr int bodyHeight = 124;
    // The upper end of the steps knob; a source with a larger count is shown as 32.
    static constexpr int maxKnobSteps = 32;

    StepSeqSourceCard (StepSequencerSource* source, ModulationMatrix* matrix);

    int getBodyHeight() const override { return bodyHeight; }
    void refresh() override;
    void layoutBody (juce::Rectangle<int> body) override;
    void retire() override;

    StepSeqGrid& getGrid() noexcept { return grid; }
    GlyphToggle& getFreeToggle() noexcept { return freeToggle; }
    GlyphToggle& getSyncToggle() noexcept { return syncToggle; }
    GlyphToggle& getSmoothToggle() noexcept { return smoothToggle; }
    CaptionedKnob& getRateKnob() noexcept { return rateKnob; }
    CaptionedKnob& getStepsKnob() noexcept { return stepsKnob; }
    juce::ComboBox& getDivisionChooser() noexcept { return divisionChooser; }

private:
    // Call it after the mode or the rate changes: it also rewrites the rate caption.
    void updateModeControls();

    // Null after retire(); the handlers test it before they use it.
    StepSequencerSource* sequencer = nullptr;
    StepSeqGrid grid;
    GlyphToggle freeToggle { "Free" }, syncToggle { "Sync" };
    CaptionedKnob rateKnob { {}, "Steps per beat" };
    juce::ComboBox divisionChooser;
    CaptionedKnob stepsKnob { "Steps", "Number of steps" };
    GlyphToggle smoothToggle { juce::String::charToString (0x222B) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSeqSourceCard)
};

} // namespace kalvo
