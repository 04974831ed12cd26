#pragma once

#include "ui/modulation/CaptionedKnob.h"
#include "ui/modulation/SourceCardBase.h"

namespace kalvo
{

class MiniNotationSource;

/** The card of a mini-notation source: the pattern text (applied on Return or when
    the editor loses focus), rate and smoothing. Message thread. */
class MiniNotationSourceCard : public SourceCardBase
{
public:
    static constexpr int bodyHeight = 76;

    MiniNotationSourceCard (MiniNotationSource* source, ModulationMatrix* matrix);

    int getBodyHeight() const override { return bodyHeight; }
    void refresh() override;
    void layoutBody (juce::Rectangle<int> body) override;
    void retire() override;

    juce::TextEditor& getPatternEditor() noexcept { return patternEditor; }
    CaptionedKnob& getRateKnob() noexcept { return rateKnob; }
    CaptionedKnob& getSmoothingKnob() noexcept { return smoothingKnob; }

private:
    void applyPatternText();

    MiniNotationSource* notation = nullptr;
    juce::TextEditor patternEditor;
    CaptionedKnob rateKnob { "Rate", "Cycles per beat" }, smoothingKnob { "Smooth", "Smoothing" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniNotationSourceCard)
};

} // namespace kalvo
