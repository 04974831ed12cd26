/*
 * Declares a source card whose mode toggles, rate knob and smoothing knob write to a random source
 * it points to but does not own.
 */
#pragma once

#include "ui/modulation/CaptionedKnob.h"
#include "ui/modulation/GlyphToggle.h"
#include "ui/modulation/SourceCardBase.h"

#include <array>

namespace kalvo
{

class RandomSource;

/** The card of a random source: sample & hold, smooth or noise, rate and smoothing. Message thread. */
class RandomSourceCard : public SourceCardBase
{
public:
    // The mode row takes 28 of this and the knob pair gets the remaining 52.
    static constexpr int bodyHeight = 80;

    RandomSourceCard (RandomSource* source, ModulationMatrix* matrix);

    int getBodyHeight() const override { return bodyHeight; }
    void refresh() override;
    void layoutBody (juce::Rectangle<int> body) override;
    void retire() override;

    // The mode must be 0, 1 or 2, as the index is not checked; the constructor has filled all
    // three slots.
    GlyphToggle& getModeToggle (int mode) noexcept { return *modeToggles[(size_t) mode]; }
    CaptionedKnob& getRateKnob() noexcept { return rateKnob; }
    CaptionedKnob& getSmoothingKnob() noexcept { return smoothingKnob; }

private:
    void updateLitStates();

    // Null once the card is retired, so it must be tested before use.
    RandomSource* random = nullptr;
    std::array<std::unique_ptr<GlyphToggle>, 3> modeToggles;
    CaptionedKnob rateKnob { "Rate", "Triggers per beat" }, smoothingKnob { "Smooth", "Smoothness" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomSourceCard)
};

} // namespace kalvo
