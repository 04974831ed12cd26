#pragma once

#include "ui/modulation/GlyphButtonBase.h"

namespace kalvo
{

/** A card's small rounded button showing a short text glyph, lit when on. Message thread. */
class GlyphToggle : public GlyphButtonBase
{
public:
    explicit GlyphToggle (juce::String glyphText = {});

    juce::String glyph;

    void setOn (bool shouldBeOn) { setLit (shouldBeOn); }
    bool isOn() const noexcept { return isLit(); }

private:
    void paintContent (juce::Graphics&, juce::Colour foreground) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlyphToggle)
};

} // namespace kalvo
