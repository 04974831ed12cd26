/*
 * Shows a response curve as a small line drawing and offers the others in a pop-up menu. A press
 * opens the menu without blocking; its result comes back to handleMenuResult(), which turns it
 * into a curve for setCurve() to store, repaint and report.
 */
#include "ui/modulation/CurveGlyph.h"

#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"

namespace kalvo
{

namespace
{
// Indexed by the curve's integer code, so the order has to follow CurveType and there must be
// numCurveTypes entries.
const char* const curveNames[] = { "Linear", "Exponential", "Logarithmic", "S-Curve" };

// Each shape runs from 0 at t = 0 to 1 at t = 1. At t = 0.25 exponential gives 0.0625, logarithmic
// 0.5, the S-curve about 0.156 and linear 0.25.
float curveShape (CurveType type, float t) noexcept
{
    switch (type)
    {
        case CurveType::exponential: return t * t;
        case CurveType::logarithmic: return std::sqrt (t);
        case CurveType::sCurve: return (3.0f - 2.0f * t) * t * t;
        case CurveType::linear: break;
    }
    return t;
}
} // namespace

CurveGlyph::CurveGlyph() : glyphColour (KalvoTheme::cycleColour (0))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Response curve  -  click to change");
}

void CurveGlyph::setCurve (CurveType newCurve, bool notify)
{
    if (newCurve == curve)
        return;
    curve = newCurve;
    repaint();
    if (notify && onCurveChange)
        onCurveChange (curve);
}

void CurveGlyph::setGlyphColour (juce::Colour colour)
{
    if (colour == glyphColour)
        return;
    glyphColour = colour;
    repaint();
}

juce::PopupMenu CurveGlyph::buildMenu()
{
    juce::PopupMenu menu;
    // Item ids are the code plus one, because a pop-up menu returns 0 when it is dismissed;
    // handleMenuResult() takes the one off again.
    for (int code = 0; code < numCurveTypes; ++code)
        menu.addItem (code + 1, curveNames[code], true, (int) curve == code);
    return menu;
}

void CurveGlyph::handleMenuResult (int result)
{
    if (result >= 1 && result <= numCurveTypes)
        setCurve (curveTypeFromInt (result - 1), true);
}

void CurveGlyph::mouseDown (const juce::MouseEvent&)
{
    // The component may be deleted while the menu is open, hence the safe pointer in the callback
    // in place of a plain this.
    buildMenu().showMenuAsync (popupOptionsFor (this).withMinimumWidth (140),
                               [safe = juce::Component::SafePointer<CurveGlyph> (this)] (int result)
                               {
                                   if (safe != nullptr)
                                       safe->handleMenuResult (result);
                               });
}

void CurveGlyph::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour (KalvoTheme::modWidgetTrack().withAlpha (0.4f));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, 2.0f, 1.0f);

    juce::Path line;
    for (int i = 0; i < 20; ++i)
    {
        // Dividing by 19 makes the 20 points include both ends, t = 0 and t = 1.
        const auto t = (float) i / 19.0f;
        const juce::Point<float> p (x + 2.0f + t * (w - 4.0f), y + h - 2.0f - curveShape (curve, t) * (h - 4.0f));
        if (i == 0)
            line.startNewSubPath (p);
        else
            line.lineTo (p);
    }
    g.setColour (glyphColour);
    g.strokePath (line, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace kalvo
