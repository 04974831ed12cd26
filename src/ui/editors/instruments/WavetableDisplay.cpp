/*
 * Draws one cycle of a morphed wavetable as a stroked curve over a rounded background. New state
 * enters through show, which requests a repaint only on a real change; paint then samples valueAt
 * across the plot width. The bank is held as a plain pointer and read again at every paint, so it
 * must outlive its use here.
 */
#include "ui/editors/instruments/WavetableDisplay.h"

#include "audio/tabora/WavetableBank.h"
#include "ui/editors/instruments/LookColour.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

void TaboraEditorPanel::WavetableDisplay::show (const WavetableBank* newBank, int newTable, float newMorph)
{
    // The morph is compared with the last accepted value, so slow drift adds up until it passes
    // the tolerance.
    if (newBank == bank && newTable == tableIndex && std::abs (newMorph - morph) <= 1.0e-5f)
        return;

    bank = newBank;
    tableIndex = newTable;
    morph = newMorph;
    // Counts accepted changes, not paint calls, which JUCE may merge.
    ++numRepaints;
    repaint();
}

float TaboraEditorPanel::WavetableDisplay::valueAt (const WavetableBank& bank, int tableIndex, float morph,
                                                    double phase)
{
    constexpr int length = WavetableCategory::frameLength;
    const auto& set = bank.getCategory (std::clamp (tableIndex, 0, WavetableBank::numCategories - 1));
    const float m = std::clamp (morph, 0.0f, 1.0f) * 4.0f;
    // Stopping at the second-last frame keeps f + 1 valid at full morph. A morph of 0.3 gives m =
    // 1.2, so frame 1 is blended 0.2 of the way to frame 2.
    const int f = std::clamp ((int) m, 0, WavetableCategory::numFrames - 2);
    const float blend = m - (float) f;

    const double u = (phase - std::floor (phase)) * length;
    // Both indices wrap, so the last sample interpolates towards the first and phase 1 reads the
    // same as phase 0.
    const int k = ((int) u) % length, next = (k + 1) % length;
    const float frac = (float) (u - std::floor (u));
    const auto sample = [&] (int frame)
    {
        const auto& samples = set.frames[(size_t) frame];
        return samples[(size_t) k] + (samples[(size_t) next] - samples[(size_t) k]) * frac;
    };
    const float a = sample (f), b = sample (f + 1);
    return a + (b - a) * blend;
}

void TaboraEditorPanel::WavetableDisplay::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour (
        lookColour (*this, KalvoLookAndFeel::inputBackgroundColourId, juce::ResizableWindow::backgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    g.setColour (lookColour (*this, KalvoLookAndFeel::hairlineColourId, juce::Label::textColourId, 0.12f));
    g.drawHorizontalLine (juce::roundToInt (h * 0.5f), 8.0f, w - 8.0f);

    if (bank == nullptr)
        return;

    const float pw = std::max (0.0f, w - 24.0f), ph = std::max (0.0f, h - 20.0f), cy = 10.0f + ph * 0.5f;
    const int n = numPoints (pw);
    juce::Path wave;
    for (int i = 0; i < n; ++i)
    {
        // numPoints returns at least 32, so the divisor cannot be zero.
        const double t = (double) i / (n - 1);
        // Y grows downwards, hence the minus. At height 100, ph is 80 and cy 50, so a value of 1
        // lands at y = 16.4.
        const juce::Point<float> point (12.0f + (float) t * pw,
                                        cy - ph * 0.42f * valueAt (*bank, tableIndex, morph, t));
        if (i == 0)
            wave.startNewSubPath (point);
        else
            wave.lineTo (point);
    }

    g.setColour (KalvoTheme::accent());
    g.strokePath (wave, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace kalvo
