#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

class ModSource;

/** Draws the icon of a modulation source kind (codes 0..10) in the area; other codes draw nothing. */
void drawSourceTypeIcon (juce::Graphics&, juce::Rectangle<float> area, int typeCode, juce::Colour);

/** A source's palette colour; textDim without a source. */
juce::Colour sourceColour (const ModSource*);

/** The icon of a source kind in a colour; ignores mouse clicks. Message thread. */
class SourceTypeIconComponent : public juce::Component
{
public:
    SourceTypeIconComponent();

    /** Each change repaints. */
    void setType (int typeCode, juce::Colour);
    int getTypeCode() const noexcept { return typeCode; }
    juce::Colour getColour() const noexcept { return colour; }

    void paint (juce::Graphics&) override;

private:
    int typeCode = -1;
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceTypeIconComponent)
};

} // namespace kalvo
