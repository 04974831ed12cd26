/*
 * Edits one LFO. The buttons write to the source's fields and are then relit from those fields, so
 * they show what is stored rather than what was clicked. A click on the free or sync toggle also
 * swaps the rate knob and the division chooser, which share one place. A refresh updates colours
 * and lit states but sets neither the knob values nor the chooser. After retire() the source
 * pointer is null and the callbacks return without writing.
 */
#include "ui/modulation/LfoSourceCard.h"

#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "ui/modulation/SourceCardLayout.h"
#include "ui/modulation/RouteDropTargets.h"

namespace kalvo
{

namespace
{
// The position is the number stored in the waveform field, so the order must match the source's
// wave numbers and the count must match waveButtons.
const char* const waveNames[] = { "Sine", "Triangle", "Square", "Saw", "Reverse Saw", "Random" };
}

LfoSourceCard::LfoSourceCard (LFOSource* source, ModulationMatrix* matrix)
    : SourceCardBase (source, matrix), lfo (source)
{
    const auto colour = getSourceColour();

    for (int i = 0; i < (int) waveButtons.size(); ++i)
    {
        auto& button = waveButtons[(size_t) i];
        button = std::make_unique<WaveformGlyph> (i);
        button->setTooltip (waveNames[i]);
        button->accent = colour;
        // Each handler keeps its own copy of i, the number it stores as the waveform.
        button->onClick = [this, i]
        {
            if (lfo == nullptr)
                return;
            lfo->waveform = i;
            updateLitStates();
        };
        addAndMakeVisible (*button);
    }

    freeToggle.setTooltip ("Free-running rate in Hz");
    syncToggle.setTooltip ("Sync to tempo");
    bipolarToggle.setTooltip ("Bipolar (-1 to +1)");
    unipolarToggle.setTooltip ("Unipolar (0 to +1)");
    for (auto* toggle : { &freeToggle, &syncToggle })
        addAndMakeVisible (*toggle);

    rateKnob.configure ("Rate (Hz)", LFOSource::minFrequencyHz, LFOSource::maxFrequencyHz, 0.01, lfo->frequency.get(),
                        1.0);
    addAndMakeVisible (rateKnob);

    fillNoteDivisionChooser (divisionChooser, lfo->noteDivision.get());
    addAndMakeVisible (divisionChooser);

    phaseKnob.configure ("Phase", 0.0, 1.0, 0.01, lfo->phaseOffset.get(), 0.0);
    addAndMakeVisible (phaseKnob);
    for (auto* toggle : { &bipolarToggle, &unipolarToggle })
        addAndMakeVisible (*toggle);

    if (source != nullptr)
        RouteDropTargets::setTargetId (rateKnob, makeSourceParamTargetId (source->id, "frequency"));

    freeToggle.onClick = [this]
    {
        if (lfo == nullptr)
            return;
        // 0 is free-running and 1 is synced; updateModeControls() and updateLitStates() compare
        // with 1.
        lfo->syncMode = 0;
        updateModeControls();
    };
    syncToggle.onClick = [this]
    {
        if (lfo == nullptr)
            return;
        lfo->syncMode = 1;
        updateModeControls();
    };
    rateKnob.slider.onValueChange = [this]
    {
        if (lfo == nullptr)
            return;
        lfo->frequency = (float) rateKnob.slider.getValue();
        updateRateReadout();
    };
    divisionChooser.onChange = [this]
    {
        // Combo box ids start at 1 because 0 means nothing is selected. The stored division counts
        // from 0, so id 3 stores 2.
        if (lfo != nullptr && divisionChooser.getSelectedId() > 0)
            lfo->noteDivision = divisionChooser.getSelectedId() - 1;
    };
    phaseKnob.slider.onValueChange = [this]
    {
        if (lfo != nullptr)
            lfo->phaseOffset = (float) phaseKnob.slider.getValue();
    };
    // Both polarity handlers hold a copy of this lambda, which captures only this, so it can
    // outlive the constructor.
    const auto setPolarity = [this] (bool unipolar)
    {
        if (lfo == nullptr)
            return;
        lfo->unipolar = unipolar;
        updateLitStates();
    };
    bipolarToggle.onClick = [setPolarity] { setPolarity (false); };
    unipolarToggle.onClick = [setPolarity] { setPolarity (true); };

    // Needed besides the refresh, which does not decide whether the rate knob or the division
    // chooser is visible.
    updateModeControls();
    LfoSourceCard::refresh();
}

void LfoSourceCard::updateRateReadout()
{
    // The caption doubles as the readout: a rate of 1 shows as "1.00 Hz".
    rateKnob.caption.setText (juce::String (rateKnob.slider.getValue(), 2) + " Hz", juce::dontSendNotification);
}

void LfoSourceCard::updateModeControls()
{
    if (lfo == nullptr)
        return;
    const auto synced = lfo->syncMode.get() == 1;
    rateKnob.setVisible (! synced);
    divisionChooser.setVisible (synced);
    updateRateReadout();
    updateLitStates();
}

void LfoSourceCard::updateLitStates()
{
    if (lfo == nullptr)
        return;
    for (int i = 0; i < (int) waveButtons.size(); ++i)
        waveButtons[(size_t) i]->setSelected (lfo->waveform.get() == i);
    const auto synced = lfo->syncMode.get() == 1;
    freeToggle.setOn (! synced);
    syncToggle.setOn (synced);
    bipolarToggle.setOn (! lfo->unipolar.get());
    unipolarToggle.setOn (lfo->unipolar.get());
    // The scope's range follows the polarity: around a centre line when bipolar, from the bottom
    // when unipolar.
    getLiveScope().setBipolar (! lfo->unipolar.get());
}

void LfoSourceCard::refresh()
{
    SourceCardBase::refresh();
    if (lfo == nullptr)
        return;
    const auto colour = getSourceColour();
    for (auto& button : waveButtons)
        button->setAccent (colour);
    // The wave buttons got their accent in the constructor, but these toggles get theirs first
    // here.
    for (auto* toggle : { &freeToggle, &syncToggle, &bipolarToggle, &unipolarToggle })
        toggle->setAccent (colour);
    updateLitStates();
}

void LfoSourceCard::retire()
{
    lfo = nullptr;
    SourceCardBase::retire();
}

void LfoSourceCard::layoutBody (juce::Rectangle<int> body)
{
    const auto x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    const auto r1 = juce::jmin (h, 28);
    // Whole pixels only: at width 250 each button gets a 41 wide cell and 4 pixels stay free at
    // the right.
    const auto e = w / 6;
    for (int i = 0; i < 6; ++i)
        waveButtons[(size_t) i]->setBounds (x + i * e + 2, y + 2, juce::jmax (0, e - 4), juce::jmax (0, r1 - 4));

    // At the full height of 76 the waves take 28 and the gap 4, which leaves 44 for the lower row.
    auto rest = h - r1;
    const auto gap = juce::jmin (4, rest);
    rest -= gap;
    const auto y2 = y + r1 + gap;
    const auto r2 = juce::jmin (rest, 44);

    const auto u = layoutModeColumn (freeToggle, syncToggle, x, y2, w, r2);
    // The polarity toggles reuse these two rows, so they line up with the free and sync toggles.
    const auto upper = freeToggle.getBounds(), lower = syncToggle.getBounds();
    auto cx = x + u;
    auto widthLeft = w - u;

    // Moves the cursor by at most the width that is left, so the items further right shrink to
    // nothing on a narrow card instead of getting negative widths.
    const auto takeGap = [&] (int g)
    {
        g = juce::jmin (g, widthLeft);
        cx += g;
        widthLeft -= g;
    };

    takeGap (4);
    const auto rateWidth = juce::jmin (widthLeft, 62);
    rateKnob.setBounds (cx, y2, rateWidth, r2);
    // Lies in the same slot as the rate knob, slightly inset; updateModeControls() shows only one
    // of the two.
    divisionChooser.setBounds (cx + 2, y2 + 4, juce::jmax (0, rateWidth - 4), juce::jmax (0, r2 - 8));
    cx += rateWidth;
    widthLeft -= rateWidth;

    takeGap (4);
    const auto phaseWidth = juce::jmin (widthLeft, 54);
    phaseKnob.setBounds (cx, y2, phaseWidth, r2);
    cx += phaseWidth;
    widthLeft -= phaseWidth;

    takeGap (4);
    // The slot is at most 44 wide with 2 free on each side, so a toggle is at most 40; with 30
    // left it is 26.
    const auto polarityWidth = juce::jmax (0, juce::jmin (widthLeft, 44) - 4);
    bipolarToggle.setBounds (cx + 2, upper.getY(), polarityWidth, upper.getHeight());
    unipolarToggle.setBounds (cx + 2, lower.getY(), polarityWidth, lower.getHeight());
}

} // namespace kalvo
