/*
 * Edits a random source through three mode toggles and two knobs. The toggles act as a radio
 * group: a click stores the mode number in the source, and updateLitStates() then lights the
 * toggle that matches the stored value. After retire() the source pointer is null and the
 * callbacks do nothing.
 */
#include "ui/modulation/RandomSourceCard.h"

#include "composition/modulation/ModulationMatrix.h"
#include "composition/modulation/RandomSource.h"
#include "ui/modulation/RouteDropTargets.h"
#include "ui/modulation/SourceCardLayout.h"

namespace kalvo
{

namespace
{
struct ModeButton
{
    // Zero-terminated, because juce::String reads up to the 0; "S/H" needs all four slots.
    juce::juce_wchar glyphs[4];
    const char* tooltip;
};
// The position in this table is the mode number written to the source, so reordering the entries
// changes what each button selects. There must be one entry for each element of modeToggles.
const ModeButton modeButtons[] = { { { 'S', '/', 'H', 0 }, "Sample & Hold" },
                                   { { 0x223F, 0, 0, 0 }, "Smooth" },
                                   { { 'N', 0, 0, 0 }, "Noise" } };
} // namespace

RandomSourceCard::RandomSourceCard (RandomSource* source, ModulationMatrix* matrix)
    : SourceCardBase (source, matrix), random (source)
{
    for (int k = 0; k < (int) modeToggles.size(); ++k)
    {
        auto& toggle = modeToggles[(size_t) k];
        toggle = std::make_unique<GlyphToggle> (juce::String (modeButtons[k].glyphs));
        toggle->setTooltip (modeButtons[k].tooltip);
        // k is captured by value, so each button keeps its own mode number after the loop ends.
        toggle->onClick = [this, k]
        {
            if (random == nullptr)
                return;
            random->mode = k;
            updateLitStates();
        };
        addAndMakeVisible (*toggle);
    }

    rateKnob.configure ("Triggers per beat", RandomSource::minRate, RandomSource::maxRate, 0.25, random->rate.get(),
                        1.0);
    smoothingKnob.configure ("Smoothness", 0.0, 1.0, 0.01, random->smoothness.get(), 0.0);
    rateKnob.slider.onValueChange = [this]
    {
        if (random != nullptr)
            random->rate = (float) rateKnob.slider.getValue();
    };
    smoothingKnob.slider.onValueChange = [this]
    {
        if (random != nullptr)
            random->smoothness = (float) smoothingKnob.slider.getValue();
    };
    addAndMakeVisible (rateKnob);
    addAndMakeVisible (smoothingKnob);
    RouteDropTargets::setTargetId (rateKnob, makeSourceParamTargetId (source->id, "rate"));
    RouteDropTargets::setTargetId (smoothingKnob, makeSourceParamTargetId (source->id, "smoothness"));

    RandomSourceCard::refresh();
}

void RandomSourceCard::updateLitStates()
{
    if (random == nullptr)
        return;
    for (int k = 0; k < (int) modeToggles.size(); ++k)
        modeToggles[(size_t) k]->setOn (random->mode.get() == k);
}

void RandomSourceCard::refresh()
{
    SourceCardBase::refresh();
    // The toggles belong to the card, so they can be recoloured without the source;
    // updateLitStates() makes its own null test.
    for (auto& toggle : modeToggles)
        toggle->setAccent (getSourceColour());
    updateLitStates();
}

void RandomSourceCard::retire()
{
    random = nullptr;
    SourceCardBase::retire();
}

void RandomSourceCard::layoutBody (juce::Rectangle<int> body)
{
    const auto x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    const auto r1 = juce::jmin (h, 28);
    // Integer thirds: with w = 200, e is 66, so the toggles are 62 wide at x + 2, x + 68 and x +
    // 134, and the 2 pixels left over stay at the right.
    const auto e = w / 3;
    for (int k = 0; k < 3; ++k)
        modeToggles[(size_t) k]->setBounds (x + k * e + 2, y + 2, juce::jmax (0, e - 4), juce::jmax (0, r1 - 4));

    layoutKnobPair (rateKnob, smoothingKnob, body.withTrimmedTop (r1), 40);
}

} // namespace kalvo
