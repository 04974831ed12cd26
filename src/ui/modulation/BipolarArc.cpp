/*
 * Draws a value from -1 to 1 as an arc with a percentage in the middle and edits it with the
 * mouse. Drags and double-clicks go through setValue(), which clamps, ignores unchanged values,
 * repaints and reports; a right-click flips the display mode and leaves the value alone.
 * getValueAngles() combines value and mode into the sweep that paint() strokes.
 */
#include "ui/modulation/BipolarArc.h"

#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

BipolarArc::BipolarArc() : arcColour (KalvoTheme::cycleColour (0))
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setViewportIgnoreDragFlag (true);
}

void BipolarArc::setValue (float newValue, bool notify)
{
    newValue = juce::jlimit (-1.0f, 1.0f, newValue);
    if (juce::approximatelyEqual (newValue, value))
        return;

    value = newValue;
    repaint();
    if (notify && onValueChange)
        onValueChange (value);
}

void BipolarArc::setBipolar (bool shouldBeBipolar)
{
    if (bipolar == shouldBeBipolar)
        return;
    bipolar = shouldBeBipolar;
    repaint();
}

void BipolarArc::setArcColour (juce::Colour colour)
{
    if (colour == arcColour)
        return;
    arcColour = colour;
    repaint();
}

juce::Range<float> BipolarArc::getValueAngles() const noexcept
{
    // Both modes sweep the same total angle. At 0.5, a is about 1.335: bipolar gives -1.335 to
    // 1.335, unipolar 0 to 2.670. Bipolar drops the sign, so -0.5 draws the same arc as 0.5 and
    // differs only in the percentage text.
    const auto a = std::abs (value) * trackAngle;
    if (bipolar)
        return { -a, a };
    return value >= 0.0f ? juce::Range<float> (0.0f, 2.0f * a) : juce::Range<float> (-2.0f * a, 0.0f);
}

void BipolarArc::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat().reduced (2.0f);
    area.setSize (juce::jmax (0.0f, area.getWidth()), juce::jmax (0.0f, area.getHeight()));
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    const auto cx = area.getCentreX(), cy = area.getCentreY();
    const auto r = side / 2.0f;
    const juce::PathStrokeType stroke (juce::jmax (2.0f, 0.1f * side), juce::PathStrokeType::curved,
                                       juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, -trackAngle, trackAngle, true);
    g.setColour (KalvoTheme::modWidgetTrack().withAlpha (0.6f));
    g.strokePath (track, stroke);

    const auto angles = getValueAngles();
    // At 0 there is nothing to sweep, and only the track, the marker at the top and the text are
    // drawn.
    if (angles.getLength() > 0.0f)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, r, r, 0.0f, angles.getStart(), angles.getEnd(), true);
        g.setColour (arcColour);
        g.strokePath (arc, stroke);
    }

    const auto d = juce::jmax (1.0f, 0.07f * side);
    g.setColour (arcColour);
    g.fillEllipse (cx - d, cy - r - d / 2.0f, 2.0f * d, 2.0f * d);

    g.setColour (KalvoTheme::text().withAlpha (0.85f));
    g.setFont (KalvoLookAndFeel::getUiFont (juce::jmax (8.0f, 0.34f * side), 2));
    g.drawText (juce::String (juce::roundToInt (value * 100.0f)) + "%", area, juce::Justification::centred, false);
}

void BipolarArc::mouseDown (const juce::MouseEvent& e)
{
    // Returns before a drag start is recorded; the drag and double-click handlers skip the right
    // button too.
    if (e.mods.isRightButtonDown())
    {
        bipolar = ! bipolar;
        repaint();
        if (onBipolarChange)
            onBipolarChange (bipolar);
        return;
    }
    dragStartValue = value;
}

void BipolarArc::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    // Up is negative y, so 40 pixels up from 0.25 gives 0.25 + 0.5 = 0.75. Working from the value
    // at the press, not the last one, means that a drag past the end has to come back the same
    // distance before the value moves again.
    setValue (dragStartValue - (float) e.getDistanceFromDragStartY() / pixelsPerUnit, true);
}

void BipolarArc::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        setValue (0.0f, true);
}

} // namespace kalvo
