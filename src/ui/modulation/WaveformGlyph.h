#pragma once

#include "ui/modulation/GlyphButtonBase.h"

namespace kalvo
{

/** A card button drawing one LFO wave: 0 sine, 1 triangle, 2 square, 3 saw,
    4 reverse saw, 5 random steps. Message thread. */
class WaveformGlyph : public GlyphButtonBase
{
public:
    explicit WaveformGlyph (int wave = 0);

    /** The wave's outline inside the area. */
    static juce::Path makeWavePath (int wave, juce::Rectangle<float> area);

    int waveIndex = 0;

    void setSelected (bool shouldBeSelected) { setLit (shouldBeSelected); }
    bool isSelected() const noexcept { return isLit(); }

private:
    void paintContent (juce::Graphics&, juce::Colour foreground) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformGlyph)
};

} // namespace kalvo
