/*
 * Paints the standard JUCE controls in flat, rounded shapes: tick boxes, toggles, combo boxes,
 * labels, sliders, scroll bars and tooltips. Each method that reads the theme fetches the current
 * palette when it paints, so a repaint after a theme switch picks up the new colours. Palette
 * entries are addressed by slot number: 1 surface, 2 accent, 4 text, 69 raised surface, 70 input
 * background. Disabled toggles, labels and sliders keep their colours but lose alpha. The toggle
 * painter delegates its box to drawTickBox, and the two slider painters share the test for a range
 * centred on zero.
 */
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <cmath>

namespace kalvo
{

namespace
{
// A 1 px stroke is centred on its path, so moving the path in by half a pixel keeps the whole line
// inside the bounds. For example, 0, 0, 100, 24 becomes 0.5, 0.5, 99, 23. Sizes stop at 0 instead
// of going negative.
juce::Rectangle<float> insetHalf (juce::Rectangle<float> r)
{
    return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
             juce::jmax (0.0f, r.getHeight() - 1.0f) };
}

// True when the range is symmetric about zero within 0.001: -1..1 qualifies, 0..1 and -60..12 do
// not. The slider painters then fill from the middle instead of from the start.
bool isBipolar (const juce::Slider& s)
{
    const auto lo = s.getMinimum(), hi = s.getMaximum();
    return lo < 0.0 && hi > 0.0 && std::abs (lo + hi) < 0.001;
}

bool isBarStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
}
} // namespace

// Takes any component, since JUCE asks for tick boxes outside toggle buttons too. Only a button
// that belongs to a radio group gets the round form; everything else gets the square one with a
// check mark.
void KalvoLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                    bool ticked, bool enabled, bool highlighted, bool)
{
    const auto& p = KalvoTheme::currentPalette();
    const auto a = enabled ? 1.0f : 0.5f;
    const juce::Rectangle<float> r (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));
    const auto fill = p[1].brighter (0.12f).withMultipliedAlpha (a);
    // withAlpha replaces the alpha and withMultipliedAlpha scales it, so the dimming has to come
    // second. A highlighted but disabled outline ends at 0.5 * 0.5 = 0.25.
    const auto outline = p[4].withAlpha (highlighted ? 0.5f : 0.3f).withMultipliedAlpha (a);
    const auto mark = p[2].withMultipliedAlpha (a);

    const auto* button = dynamic_cast<juce::Button*> (&component);

    if (button != nullptr && button->getRadioGroupId() != 0)
    {
        g.setColour (fill);
        g.fillEllipse (r);
        g.setColour (outline);
        g.drawEllipse (r, 1.0f);

        if (ticked)
        {
            g.setColour (mark);
            // The inset applies to each side, so the dot keeps 44% of the width: a 16 px circle
            // gets a dot of about 7 px.
            g.fillEllipse (r.reduced (0.28f * r.getWidth()));
        }
        return;
    }

    constexpr float corner = 2.4f;
    g.setColour (fill);
    g.fillRoundedRectangle (r, corner);
    // Once ticked, the border takes the mark colour, so highlighting changes the border of an
    // unticked box only.
    g.setColour (ticked ? mark : outline);
    g.drawRoundedRectangle (r, corner, 1.0f);

    if (ticked)
    {
        juce::Path check;
        // The three points are fractions of the box, so the mark scales with it; only its 1.6 px
        // stroke is fixed.
        check.startNewSubPath (r.getX() + 0.22f * r.getWidth(), r.getY() + 0.52f * r.getHeight());
        check.lineTo (r.getX() + 0.42f * r.getWidth(), r.getY() + 0.7f * r.getHeight());
        check.lineTo (r.getX() + 0.78f * r.getWidth(), r.getY() + 0.28f * r.getHeight());
        g.setColour (mark);
        g.strokePath (check, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void KalvoLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    // The box is at most 18 px and leaves 1 px above and below: a height of 24 gives 18, a height
    // of 16 gives 14.
    const auto box = juce::jmax (0.0f, juce::jmin (18.0f, h - 2.0f));
    const auto& text = button.getButtonText();
    const auto alpha = button.isEnabled() ? 1.0f : 0.5f;

    // With an 18 px box this branch applies to toggles narrower than 27 px. The same width test
    // decides below whether text is drawn, so a narrow toggle with ordinary text shows its box
    // alone.
    if (text.length() == 1 && isIconGlyph (text[0]) && w - box - 9.0f < 0.0f)
    {
        // An icon toggle too narrow for a tick box beside its glyph (the favourites
        // star) is the glyph alone: in the tick colour when on, dimmed when off.
        auto colour = button.getToggleState()
                          ? button.findColour (juce::ToggleButton::tickColourId)
                          : button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (0.5f);
        if (highlighted || down)
            colour = colour.brighter (0.2f);

        g.setColour (colour.withMultipliedAlpha (alpha));
        // The glyph follows the shorter side less 4 px: 24 by 24 gives the maximum of 16, 16 by 30
        // gives 12. The lower limit of 1 keeps the font size positive on tiny buttons.
        g.setFont (getIconFont (juce::jlimit (1.0f, 16.0f, juce::jmin (w, h) - 4.0f)));
        g.drawText (text, button.getLocalBounds(), juce::Justification::centred, false);
    }
    else
    {
        drawTickBox (g, button, 2.0f, (h - box) / 2.0f, box, box, button.getToggleState(), button.isEnabled(),
                     highlighted, down);

        // The text starts at box + 8, so this test leaves it at least 1 px of width. It also
        // ensures there is a first character before text[0] is examined below.
        if (w - box - 9.0f >= 0.0f && text.isNotEmpty())
        {
            g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (alpha));
            // A glyph of the icon font (a star) is drawn in that font.
            const auto size = juce::jlimit (1.0f, 14.0f, box);
            g.setFont (isIconGlyph (text[0]) ? getIconFont (size) : getUiFont (size, 1));
            g.drawFittedText (text, juce::Rectangle<float> (box + 8.0f, 0.0f, w - box - 8.0f, h).toNearestInt(),
                              juce::Justification::centredLeft, 2);
        }
    }

    // Drawn last, so the ring lies over both forms. The false argument counts focus on the button
    // itself, not on a child.
    if (button.hasKeyboardFocus (false))
    {
        g.setColour (KalvoTheme::currentPalette()[2].withAlpha (0.7f));
        g.drawRoundedRectangle (insetHalf (button.getLocalBounds().toFloat()), 4.0f, 1.0f);
    }
}

// The button rectangle JUCE passes is ignored; the arrow is placed from the width alone, 8 px wide
// and ending 6 px from the right edge.
void KalvoLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox& box)
{
    const auto& p = KalvoTheme::currentPalette();
    const auto r = insetHalf ({ 0.0f, 0.0f, (float) width, (float) height });

    g.setColour (p[70]);
    g.fillRoundedRectangle (r, 4.0f);
    // The true argument includes focus held by a child, such as the text editor of an editable
    // box.
    g.setColour (box.hasKeyboardFocus (true) ? p[2] : p[4].withAlpha (0.12f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    const auto w = (float) width, cy = (float) height / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (w - 14.0f, cy - 2.0f);
    arrow.lineTo (w - 10.0f, cy + 2.0f);
    arrow.lineTo (w - 6.0f, cy - 2.0f);
    g.setColour (p[4]);
    g.strokePath (arrow, juce::PathStrokeType (1.5f));
}

juce::Font KalvoLookAndFeel::getComboBoxFont (juce::ComboBox&) { return getUiFont (13.0f, 2); }

void KalvoLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While editing, the label's text editor shows the text; drawing it here as well would show it
    // twice. The background is already filled by then.
    if (label.isBeingEdited())
        return;

    const auto font = getLabelFont (label);
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    g.setFont (font);
    // Allows as many lines as fit the height, but at least one: an area 30 px high with a font 14
    // px high gives 2.
    g.drawFittedText (label.getText(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

// A bar is filled edge to edge and needs no margin. For other styles, 7 is half of the 14 px
// thumb, and JUCE's standard slider layout shortens the travel by this radius at both ends, which
// keeps a thumb at the limit inside the component.
int KalvoLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    return isBarStyle (slider.getSliderStyle()) ? 0 : 7;
}

// The three positions are pixel coordinates along the slider's axis, not values. Layers go from
// back to front: track, value fill, thumbs, then the focus outline.
void KalvoLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    // Returning here leaves the whole slider unpainted, track included, because a non-finite
    // position cannot form a usable rectangle.
    if (! std::isfinite (sliderPos) || width <= 0 || height <= 0)
        return;

    const auto& p = KalvoTheme::currentPalette();
    const auto a = slider.isEnabled() ? 1.0f : 0.4f;
    const auto vertical = slider.isVertical();
    const auto bar = isBarStyle (style);
    const juce::Rectangle<float> area ((float) x, (float) y, (float) width, (float) height);
    const auto cx = area.getCentreX(), cy = area.getCentreY();

    juce::Rectangle<float> track = area;

    // Bars use the whole area as their track; the other styles use a 4 px strip through the
    // centre.
    if (! bar)
        track = vertical ? juce::Rectangle<float> (cx - 2.0f, area.getY(), 4.0f, area.getHeight())
                         : juce::Rectangle<float> (area.getX(), cy - 2.0f, area.getWidth(), 4.0f);

    g.setColour (p[70].withMultipliedAlpha (a));

    // Growing the strip by 1 px makes the groove 6 px thick, so a rim stays visible around the 4
    // px value fill.
    if (bar)
        g.fillRoundedRectangle (track, 3.0f);
    else
        g.fillRoundedRectangle (track.expanded (1.0f), 2.0f);

    // Sorts its ends because vertical positions shrink as values grow: from 100 to 30 must become
    // a rectangle at 30 with height 70, not one with a negative height.
    const auto span = [&] (float from, float to)
    {
        const auto lo = juce::jmin (from, to), hi = juce::jmax (from, to);
        return vertical ? juce::Rectangle<float> (track.getX(), lo, track.getWidth(), hi - lo)
                        : juce::Rectangle<float> (lo, track.getY(), hi - lo, track.getHeight());
    };

    const auto thumbAt = [&] (float pos, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (vertical ? juce::Rectangle<float> (cx - 7.0f, pos - 3.0f, 14.0f, 6.0f)
                                         : juce::Rectangle<float> (pos - 3.0f, cy - 7.0f, 6.0f, 14.0f),
                                2.0f);
    };

    // This relies on JUCE declaring the two-value and three-value styles next to each other in its
    // enum.
    if (style >= juce::Slider::TwoValueHorizontal && style <= juce::Slider::ThreeValueVertical)
    {
        g.setColour (p[2].withMultipliedAlpha (a));
        g.fillRoundedRectangle (span (minSliderPos, maxSliderPos), 2.0f);

        const auto thumbColour = p[4].withMultipliedAlpha (a);
        thumbAt (minSliderPos, thumbColour);
        thumbAt (maxSliderPos, thumbColour);

        if (style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical)
            thumbAt (sliderPos, thumbColour);
    }
    else
    {
        // The fill starts at the centre for a symmetric range, otherwise at the bottom or left
        // edge. On a horizontal area from 0 to 200 with range -1..1 and no skew, the value 0.5
        // lies at 150, so the fill covers 100 to 150.
        const auto anchor = isBipolar (slider) ? (vertical ? cy : cx) : (vertical ? area.getBottom() : area.getX());
        g.setColour (p[2].withAlpha (bar ? 0.45f : 0.8f).withMultipliedAlpha (a));
        g.fillRoundedRectangle (span (anchor, sliderPos), 2.0f);

        g.setColour (p[4].withMultipliedAlpha (a));

        if (vertical)
            g.fillRoundedRectangle (bar ? juce::Rectangle<float> (area.getX(), sliderPos - 2.0f, area.getWidth(), 4.0f)
                                        : juce::Rectangle<float> (cx - 7.0f, sliderPos - 2.0f, 14.0f, 4.0f),
                                    2.0f);
        else
            g.fillRoundedRectangle (bar ? juce::Rectangle<float> (sliderPos - 2.0f, area.getY(), 4.0f, area.getHeight())
                                        : juce::Rectangle<float> (sliderPos - 2.0f, cy - 6.0f, 4.0f, 12.0f),
                                    2.0f);
    }

    if (slider.hasKeyboardFocus (true))
    {
        // This slot has no named accessor in KalvoTheme, so it is read by its constant. It
        // currently holds the same colours as the accent but can be changed separately.
        g.setColour (p[KalvoTheme::sliderFocusSlot]);
        g.drawRoundedRectangle (insetHalf (area), 3.0f, 1.0f);
    }
}

// Angles are in radians, clockwise from the top, as in JUCE's addCentredArc. Everything scales
// with one radius, so the knob stays round and centred in an area that is not square.
void KalvoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    if (! std::isfinite (proportion))
        return;

    const auto& p = KalvoTheme::currentPalette();
    const auto a = slider.isEnabled() ? 1.0f : 0.4f;
    // Leaves 2 px on each side, which also gives the arc strokes room: a 40 px square gives radius
    // 18, with the arcs at 16.92. Areas smaller than 4 px give 0, not a negative size.
    const auto ww = (float) juce::jmax (0, width - 4), hh = (float) juce::jmax (0, height - 4);
    const auto radius = juce::jmin (ww, hh) / 2.0f;
    const auto cx = (float) x + 2.0f + ww / 2.0f, cy = (float) y + 2.0f + hh / 2.0f;
    const auto active = slider.isMouseOverOrDragging();

    const auto body = juce::Rectangle<float> (2.0f * 0.81f * radius, 2.0f * 0.81f * radius).withCentre ({ cx, cy });
    g.setColour (p[69].withMultipliedAlpha (a));
    g.fillEllipse (body);
    g.setColour (p[4].withAlpha (active ? 0.24f : 0.08f));
    g.drawEllipse (body.reduced (0.5f), 1.0f);

    const auto arcRadius = 0.94f * radius;
    juce::Path trackArc;
    trackArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (p[4].withAlpha (0.12f).withMultipliedAlpha (a));
    g.strokePath (trackArc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // With a travel from 1.2 pi to 2.8 pi, a proportion of 0.25 gives 1.6 pi. For a symmetric
    // range the arc then runs from 1.6 pi to the middle at 2 pi; otherwise it runs from 1.2 pi to
    // 1.6 pi.
    const auto angle = startAngle + proportion * (endAngle - startAngle);
    const auto mid = (startAngle + endAngle) / 2.0f;
    const auto from = isBipolar (slider) ? juce::jmin (angle, mid) : startAngle;
    const auto to = isBipolar (slider) ? juce::jmax (angle, mid) : angle;

    juce::Path valueArc;
    valueArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, from, to, true);
    g.setColour (p[2].withMultipliedAlpha (a));
    g.strokePath (valueArc, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path pointer;
    // The pointer is built pointing up from the origin, between 0.66 and 0.4 of the radius. It
    // must be rotated before it is moved to the centre, since the rotation is about the origin. It
    // keeps the value arc's colour.
    pointer.addRectangle (-1.0f, -0.66f * radius, 2.0f, 0.26f * radius);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
}

void KalvoLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                      bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool mouseDown)
{
    const auto surface = KalvoTheme::currentPalette()[1];
    g.setColour (surface.darker (0.2f));
    g.fillRect (x, y, width, height);

    auto thumbColour = surface.brighter (0.3f);

    // Pressing takes precedence over hovering, as the mouse is usually over the bar in both cases.
    if (mouseDown)
        thumbColour = thumbColour.brighter (0.2f);
    else if (mouseOver)
        thumbColour = thumbColour.brighter (0.1f);

    // thumbStart is already a coordinate along the bar, so x or y is added only across it. A 12 px
    // wide bar gets an 8 px thumb.
    const auto thumb = vertical ? juce::Rectangle<int> (x + 2, thumbStart, width - 4, thumbSize)
                                : juce::Rectangle<int> (thumbStart, y + 2, thumbSize, height - 4);
    g.setColour (thumbColour);
    g.fillRoundedRectangle (thumb.toFloat(), 4.0f);
}

void KalvoLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto& p = KalvoTheme::currentPalette();
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);

    g.setColour (p[1].brighter (0.15f));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (p[2].withAlpha (0.5f));
    g.drawRoundedRectangle (insetHalf (bounds), 4.0f, 1.0f);

    g.setColour (p[4]);
    g.setFont (getUiFont (12.0f, 1));
    // The text keeps 6 px at the sides and 4 px above and below, so an 80 by 24 tooltip leaves 68
    // by 16 for up to three lines.
    g.drawFittedText (text, { 6, 4, juce::jmax (0, width - 12), juce::jmax (0, height - 8) },
                      juce::Justification::centredLeft, 3);
}

} // namespace kalvo
