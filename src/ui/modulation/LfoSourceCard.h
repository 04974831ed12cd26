/*
 * Declares a card that edits one LFO through wave buttons, mode and polarity toggles, two knobs
 * and a division chooser. The source's fields hold the state, and the private update methods bring
 * the controls in line with them after a click.
 */
#pragma once

#include "ui/modulation/CaptionedKnob.h"
#include "ui/modulation/GlyphToggle.h"
#include "ui/modulation/SourceCardBase.h"
#include "ui/modulation/WaveformGlyph.h"

#include <array>

namespace kalvo
{

class LFOSource;

/** The card of an LFO: six wave buttons, free or tempo-synced rate, phase and polarity. Message thread. */
class LfoSourceCard : public SourceCardBase
{
public:
    // Exactly the wave row's 28, the gap's 4 and the lower row's 44.
    static constexpr int bodyHeight = 76;

    LfoSourceCard (LFOSource* source, ModulationMatrix* matrix);

    int getBodyHeight() const override { return bodyHeight; }
    void refresh() override;
    void layoutBody (juce::Rectangle<int> body) override;
    void retire() override;

    // The index must be 0 to 5; it is not checked.
    WaveformGlyph& getWaveButton (int index) noexcept { return *waveButtons[(size_t) index]; }
    GlyphToggle& getFreeToggle() noexcept { return freeToggle; }
    GlyphToggle& getSyncToggle() noexcept { return syncToggle; }
    GlyphToggle& getBipolarToggle() noexcept { return bipolarToggle; }
    GlyphToggle& getUnipolarToggle() noexcept { return unipolarToggle; }
    CaptionedKnob& getRateKnob() noexcept { return rateKnob; }
    CaptionedKnob& getPhaseKnob() noexcept { return phaseKnob; }
    juce::ComboBox& getDivisionChooser() noexcept { return divisionChooser; }

private:
    void updateLitStates();
    // Also runs the other two updates, so a mode change needs only this call.
    void updateModeControls();
    void updateRateReadout();

    // Null after retire(); the callbacks and update methods that use the source test it first.
    LFOSource* lfo = nullptr;
    // Filled by the constructor, since each button is built with its own wave number.
    std::array<std::unique_ptr<WaveformGlyph>, 6> waveButtons;
    GlyphToggle freeToggle { "Hz" }, syncToggle { "Sync" };
    CaptionedKnob rateKnob { {}, "Rate (Hz)" };
    juce::ComboBox divisionChooser;
    CaptionedKnob phaseKnob { "Phase", "Phase" };
    // An up-down arrow for bipolar and an up arrow for unipolar.
    GlyphToggle bipolarToggle { juce::String::charToString (0x2195) },
        unipolarToggle { juce::String::charToString (0x2191) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoSourceCard)
};

} // namespace kalvo
