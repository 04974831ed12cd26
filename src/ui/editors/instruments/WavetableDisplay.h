#pragma once

#include "ui/editors/instruments/TaboraEditorPanel.h"

namespace kalvo
{

class WavetableBank;

/** One cycle of a wavetable oscillator's wave: the table's frames morphed at
    the morph position. The panel hands it the bank, table and morph; it never
    reads the plug-in. Message thread. */
class TaboraEditorPanel::WavetableDisplay : public juce::Component
{
public:
    WavetableDisplay() = default;

    /** Stores and repaints when the bank or table differs or the morph moved by more than 1e-5. */
    void show (const WavetableBank* bank, int tableIndex, float morph);

    /** The wave's height (-1..1) at phase 0..1, between the table's frames at the morph (both clamped). */
    static float valueAt (const WavetableBank& bank, int tableIndex, float morph, double phase);
    /** How many points the drawing of a plot that wide has. */
    static int numPoints (float plotWidth) { return std::max (32, (int) plotWidth); }

    const WavetableBank* getBank() const noexcept { return bank; }
    int getTableIndex() const noexcept { return tableIndex; }
    float getMorph() const noexcept { return morph; }
    int getNumRepaints() const noexcept { return numRepaints; }

    void paint (juce::Graphics&) override;

private:
    const WavetableBank* bank = nullptr;
    int tableIndex = 0;
    float morph = 0.0f;
    int numRepaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavetableDisplay)
};

} // namespace kalvo
