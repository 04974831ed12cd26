#pragma once

#include "composition/modulation/ModulationCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

/** A small box showing a route's response curve; a click opens the menu of the
    four curves. Message thread. */
class CurveGlyph : public juce::Component, public juce::SettableTooltipClient
{
public:
    CurveGlyph();

    void setCurve (CurveType, bool notify);
    CurveType getCurve() const noexcept { return curve; }
    void setGlyphColour (juce::Colour);
    /** The menu the glyph opens: codes 1..4 for the curves 0..3, the current one ticked. */
    juce::PopupMenu buildMenu();
    /** What a menu result does: a different curve is stored and reported. */
    void handleMenuResult (int result);

    std::function<void (CurveType)> onCurveChange;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    CurveType curve {};
    juce::Colour glyphColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveGlyph)
};

} // namespace kalvo
