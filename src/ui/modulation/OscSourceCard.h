#pragma once

#include "ui/modulation/CaptionedKnob.h"
#include "ui/modulation/GlyphToggle.h"
#include "ui/modulation/SourceCardBase.h"

namespace kalvo
{

class OscSource;

/** The card of an OSC source: the address (applied on Return or when the editor
    loses focus), address learning, the value range, smoothing and bipolar output. Message thread. */
class OscSourceCard : public SourceCardBase
{
public:
    static constexpr int bodyHeight = 114;

    OscSourceCard (OscSource* source, ModulationMatrix* matrix);

    int getBodyHeight() const override { return bodyHeight; }
    void refresh() override;
    void layoutBody (juce::Rectangle<int> body) override;
    void retire() override;

    juce::TextEditor& getAddressEditor() noexcept { return addressEditor; }
    juce::TextButton& getLearnButton() noexcept { return learnButton; }
    juce::Slider& getRangeMinSlider() noexcept { return rangeMinSlider; }
    juce::Slider& getRangeMaxSlider() noexcept { return rangeMaxSlider; }
    CaptionedKnob& getSmoothingKnob() noexcept { return smoothingKnob; }
    GlyphToggle& getBipolarToggle() noexcept { return bipolarToggle; }

private:
    void applyAddress();
    void updateBipolar();

    OscSource* osc = nullptr;
    juce::TextEditor addressEditor;
    juce::TextButton learnButton { "Learn" };
    juce::Slider rangeMinSlider, rangeMaxSlider;
    CaptionedKnob smoothingKnob { "Smooth", "Smoothing" };
    GlyphToggle bipolarToggle { juce::String::charToString (0x2195) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscSourceCard)
};

} // namespace kalvo
