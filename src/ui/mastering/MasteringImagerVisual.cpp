/*
 * Shows and edits the stereo width of the imager's bands and the crossovers between them, over an
 * output spectrum, with a vectorscope and a correlation bar. Mouse handlers change a local copy of
 * the state, which is sanitized, repainted and handed to the listener, flagged as final or still
 * in progress. Meters and snapshots feed the drawing alone. Hit testing and painting share one
 * plot rectangle and one frequency scale, so what is drawn and what can be grabbed stay aligned.
 */
#include "ui/mastering/MasteringImagerVisual.h"

#include "ui/look/FontCache.h"
#include "ui/mastering/VisualDrawing.h"

#include <cmath>

namespace kalvo::mastering
{

namespace vd = visualDrawing;

namespace
{
const char* const bandNames[] { "LOW", "LOW MID", "HIGH MID", "HIGH" };

juce::Font font (float height) { return getCachedFont (height, juce::Font::plain); }
juce::Colour bandColour (int i) { return juce::Colour (vd::bandColours[i]); }
// Stops a NaN or infinite sample from reaching the scope's peak search and path coordinates.
float finiteOrZero (float v) { return std::isfinite (v) ? v : 0.0f; }
} // namespace

MasteringImagerVisual::MasteringImagerVisual() : state (initDefaultState())
{
    setTooltip ("Drag a band up or down to change its stereo width. Drag a divider to move a crossover. Double-click a "
                "band for 100% width. Shift gives fine control. The vectorscope shows real output samples.");
    // An opaque component has to cover its whole area, which is why paint() fills the background
    // before it can return early.
    setOpaque (true);
}

void MasteringImagerVisual::setState (const MasteringState& s)
{
    state = sanitizeState (s);
    repaint();
}

void MasteringImagerVisual::setMeters (const MeterSnapshot& m)
{
    meters = m;
    repaint();
}

void MasteringImagerVisual::setVisualSnapshot (const MasteringVisualSnapshot& v)
{
    const auto valid = vd::carriesAnalysis (v);
    // A snapshot without analysis sets both counts to zero. The old array contents remain but are
    // no longer read, so the spectrum disappears and the scope shows its no-signal text.
    spectrumCount = valid ? MasteringVisualSnapshot::numBands : 0;
    if (valid)
        vd::spectrumHeights (v.outputSpectrumDb, spectrum);
    scopePointCount = valid ? MasteringVisualSnapshot::scopeLength : 0;
    for (int k = 0; k < scopePointCount; ++k)
    {
        const auto l = finiteOrZero (v.scopeLeft[(size_t) k]), r = finiteOrZero (v.scopeRight[(size_t) k]);
        // Side goes to x and mid to y: equal channels of 0.5 give (0, 0.5) on the vertical axis,
        // opposite ones of 0.5 and -0.5 give (-0.5, 0) on the horizontal. Left alone leans to the
        // upper left.
        scopePoints[(size_t) k] = { (r - l) * 0.5f, (r + l) * 0.5f };
    }
    repaint();
}

void MasteringImagerVisual::commitEdit (bool final)
{
    // Sanitized before the callback, so the listener receives the same values that the next paint
    // shows.
    state = sanitizeState (state);
    repaint();
    if (onStateChanged)
        onStateChanged (state, final);
}

juce::Rectangle<float> MasteringImagerVisual::plotArea() const
{
    const auto width = (float) getWidth();
    // Reserves 29 pixels above for the title and 60 below: the crossover labels end 18 under the
    // plot, the percentages 38 under it, and the correlation row fills the last 19 of the
    // component. The floor of 1 keeps the divisions in mouseDrag() valid.
    const auto h = std::max ((float) getHeight() - 89.0f, 1.0f);
    if (getWidth() < 440)
        return { 12.0f, 29.0f, std::max (width - 24.0f, 1.0f), h };
    // Column width of the scope, which paintScope() computes again with the same formula; the two
    // must agree. At a width of 800 it is 200, so the plot ends at 570 and the scope column starts
    // at 588.
    const auto s = juce::jlimit (125.0f, 230.0f, width / 4.0f);
    return { 12.0f, 29.0f, std::max (width - s - 42.0f, 1.0f), h };
}

float MasteringImagerVisual::frequencyToX (float hz) const
{
    const auto p = plotArea();
    // A logarithmic scale over three decades: 20 Hz sits at the left edge, 200 Hz at one third, 2
    // kHz at two thirds and 20 kHz at the right edge. Values outside are clamped to the edges.
    return p.getX()
           + p.getWidth() * (float) (std::log (juce::jlimit (20.0f, 20000.0f, hz) / 20.0f) / std::log (1000.0));
}

int MasteringImagerVisual::bandAt (float x) const
{
    const auto p = plotArea();
    if (x < p.getX() || x > p.getRight())
        return -1;
    // Relies on the crossovers being in ascending order: the first divider to the right of x ends
    // the band. A point exactly on a divider belongs to the band above it.
    for (int i = 0; i < 3; ++i)
        if (x < frequencyToX (state.imagerCrossoverHz[(size_t) i]))
            return i;
    return 3;
}

int MasteringImagerVisual::crossoverAt (float x) const
{
    // A divider can be grabbed from less than 8 pixels away on either side. Where two are that
    // close together, the lower one wins.
    for (int i = 0; i < 3; ++i)
        if (std::abs (frequencyToX (state.imagerCrossoverHz[(size_t) i]) - x) < 8.0f)
            return i;
    return -1;
}

bool MasteringImagerVisual::insidePlot (juce::Point<float> p) const
{
    const auto r = plotArea();
    return p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY() && p.y < r.getBottom();
}

void MasteringImagerVisual::mouseDown (const juce::MouseEvent& e)
{
    dragBand = dragCrossover = -1;
    if (! insidePlot (e.position))
        return;
    // Dividers are tested before bands because a point near a divider also lies inside a band. At
    // most one of the two drag indices is therefore set.
    dragCrossover = crossoverAt (e.position.x);
    if (dragCrossover >= 0)
        return;
    dragBand = bandAt (e.position.x);
    if (dragBand >= 0)
    {
        // The drag is measured from this starting width and height rather than added up move by
        // move, so pulling past a limit and back returns to the same value.
        dragStartWidth = state.imagerWidth[(size_t) dragBand];
        dragStartY = e.position.y;
    }
}

void MasteringImagerVisual::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = plotArea();
    if (dragCrossover >= 0)
    {
        const auto t = juce::jlimit (0.0f, 1.0f, (e.position.x - p.getX()) / p.getWidth());
        // Inverse of frequencyToX(): the middle of the plot, t = 0.5, gives 20 * sqrt(1000), about
        // 632 Hz. The pointer position is used directly, so a divider grabbed slightly off centre
        // moves to the pointer.
        vd::moveCrossover (state.imagerCrossoverHz, dragCrossover, 20.0f * std::pow (1000.0f, t));
        commitEdit (false);
    }
    else if (dragBand >= 0)
    {
        const auto k = e.mods.isShiftDown() ? 0.15f : 1.0f;
        // The full plot height spans the whole range of 0 to 2. In a plot 300 high, dragging up 75
        // pixels adds 0.5, or 0.075 with Shift, whose factor applies to the whole distance from
        // the press.
        state.imagerWidth[(size_t) dragBand] =
            juce::jlimit (0.0f, 2.0f, dragStartWidth + (dragStartY - e.position.y) / p.getHeight() * 2.0f * k);
        commitEdit (false);
    }
}

void MasteringImagerVisual::mouseUp (const juce::MouseEvent&)
{
    // Reports the closing edit of the gesture, also when a press was released without moving. The
    // indices are cleared afterwards, in time for the repaint, which JUCE runs later.
    if (dragBand >= 0 || dragCrossover >= 0)
        commitEdit (true);
    dragBand = dragCrossover = -1;
}

void MasteringImagerVisual::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Close to a divider nothing is reset, since the press there refers to the crossover and not
    // to a band.
    if (! insidePlot (e.position) || crossoverAt (e.position.x) >= 0)
        return;
    const auto band = bandAt (e.position.x);
    if (band < 0)
        return;
    state.imagerWidth[(size_t) band] = 1.0f;
    commitEdit (true);
}

void MasteringImagerVisual::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! insidePlot (e.position))
        return;
    const auto band = bandAt (e.position.x);
    if (band < 0)
        return;
    auto& w = state.imagerWidth[(size_t) band];
    w = juce::jlimit (0.0f, 2.0f, w + wheel.deltaY * (e.mods.isShiftDown() ? 0.1f : 0.5f));
    // The wheel has no release to wait for, so each step is reported as a finished edit. A deltaY
    // of 0.2 changes the width by 0.1, or by 0.02 with Shift.
    commitEdit (true);
}

void MasteringImagerVisual::paint (juce::Graphics& g)
{
    const auto text = vd::text (*this);
    const auto bg = vd::background (*this);
    const auto dim = text.withMultipliedAlpha (0.55f);
    g.fillAll (bg);
    if (getWidth() < 180 || getHeight() < 180)
        return;

    const auto p = plotArea();
    const auto bottom = p.getBottom();
    const auto on = active();

    g.setFont (font (11.0f));
    g.setColour (text);
    g.drawText (on ? "MULTIBAND STEREO WIDTH" : "STEREO WIDTH  /  BYPASSED",
                juce::Rectangle<float> (12, 5, (float) getWidth() - 24, 19), juce::Justification::centredLeft, true);

    for (int i = 0; i < numImagerBands; ++i)
    {
        const auto c = bandColour (i);
        // The outer bands end at the plot edges, the inner ones at their neighbouring crossovers.
        const auto L = i == 0 ? p.getX() : frequencyToX (state.imagerCrossoverHz[(size_t) i - 1]);
        const auto R = i < 3 ? frequencyToX (state.imagerCrossoverHz[(size_t) i]) : p.getRight();
        const auto bw = R - L;
        const auto width = state.imagerWidth[(size_t) i];
        // Height of the width line: 0 lies at the bottom, 1 in the middle and 2 at the top,
        // matching the scale that mouseDrag() uses.
        const auto yw = bottom - width * 0.5f * p.getHeight();
        const auto dragged = dragBand == i;

        g.setColour (c.withAlpha (dragged ? 0.11f : 0.05f));
        g.fillRect (juce::Rectangle<float> (L, p.getY(), bw, p.getHeight()));
        g.setColour (c.withAlpha (on ? 0.10f : 0.04f));
        g.fillRect (juce::Rectangle<float> (L + 1, yw, std::max (bw - 2, 0.0f), bottom - yw));

        // Half the opening of the fan in radians, about 29 degrees at 100% and 58 at 200%. The
        // minimum keeps the sine in the next line away from zero when the width is 0.
        const auto angle = std::max (width * 0.51f, 0.012f);
        // Limits the fan's half width to 44% of the band, so it does not spill into its
        // neighbours; a slim fan is limited by 78% of the plot height instead.
        const auto radius = std::min (bw * 0.44f / std::sin (angle), p.getHeight() * 0.78f);
        const juce::Point<float> apex (L + bw / 2, bottom - 9);
        juce::Path fan;
        fan.startNewSubPath (apex);
        // JUCE measures arc angles clockwise from twelve o'clock, so the range from -angle to
        // angle opens upwards. Passing false joins the arc to the apex.
        fan.addCentredArc (apex.x, apex.y, radius, radius, 0.0f, -angle, angle, false);
        fan.closeSubPath();
        g.setColour (c.withAlpha (0.065f));
        g.fillPath (fan);
        g.setColour (c.withAlpha (0.22f));
        g.strokePath (fan, juce::PathStrokeType (1.0f));
        for (int j = -2; j <= 2; ++j)
        {
            const auto th = (float) j * angle / 2.0f;
            g.drawLine (apex.x, apex.y, apex.x + radius * std::sin (th), apex.y - radius * std::cos (th), 0.65f);
        }

        if (bw > 40.0f)
        {
            g.setFont (font (9.0f));
            g.setColour (c);
            g.drawText (bandNames[i],
                        juce::Rectangle<float> (L + 3, p.getY() + 3, std::max (bw - 6, 0.0f),
                                                std::min (std::max (p.getHeight() - 6, 0.0f), 16.0f)),
                        juce::Justification::centred, true);
        }
        g.setColour (c.withAlpha (on ? 0.95f : 0.4f));
        g.drawLine (L + 2, yw, R - 2, yw, dragged ? 2.4f : 1.6f);
        g.fillEllipse (juce::Rectangle<float> (9, 9).withCentre ({ apex.x, yw }));
        g.setFont (font (11.0f));
        g.setColour (c);
        // Placed in four equal columns and not under the bands themselves, so the numbers stay
        // apart even when crossovers sit close together.
        g.drawText (juce::String (juce::roundToInt (width * 100.0f)) + "%",
                    juce::Rectangle<float> (p.getX() + (float) i * p.getWidth() / 4, bottom + 20, p.getWidth() / 4, 18),
                    juce::Justification::centred, true);
    }

    g.setFont (font (9.0f));
    for (int v = 0; v <= 2; ++v)
    {
        const auto y = bottom - (float) v * 0.5f * p.getHeight();
        g.setColour (dim.withAlpha (v == 1 ? 0.45f : 0.2f));
        vd::horizontalLine (g, y, p.getX(), p.getRight());
        // Keeps each label inside the plot. With the plot from 29 to 329, 200% moves down to 46,
        // 100% sits at 182 just under its line, and 0% moves up to 315.
        const auto ly = y + 3 < p.getY() + 17 ? p.getY() + 17 : std::min (bottom - 14, y + 3);
        g.setColour (dim);
        g.drawText (juce::String (v * 100) + "%", juce::Rectangle<float> (p.getX() + 3, ly, 34, 12),
                    juce::Justification::topLeft, true);
    }

    // With a single point the division by spectrumCount - 1 below would be by zero.
    if (spectrumCount > 1)
    {
        juce::Path trace;
        for (int k = 0; k < spectrumCount; ++k)
        {
            const juce::Point<float> pt (p.getX() + (float) k / (float) (spectrumCount - 1) * p.getWidth(),
                                         bottom - p.getHeight() * spectrum[(size_t) k]);
            if (k == 0)
                trace.startNewSubPath (pt);
            else
                trace.lineTo (pt);
        }
        g.setColour (text.withAlpha (0.22f));
        g.strokePath (trace, juce::PathStrokeType (1.0f));
    }

    for (int j = 0; j < 3; ++j)
    {
        const auto f = state.imagerCrossoverHz[(size_t) j];
        const auto x = frequencyToX (f);
        g.setColour (text.withAlpha (dragCrossover == j ? 1.0f : 0.5f));
        g.drawLine (x, p.getY(), x, bottom, 1.0f);
        g.fillRoundedRectangle (juce::Rectangle<float> (x - 4, p.getY() + p.getHeight() / 2 - 12, 8, 24), 3.0f);
        const juce::Rectangle<float> box (x - 25, bottom + 2, 50, 16);
        g.setColour (bg);
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (text);
        g.setFont (font (10.0f));
        g.drawText (f < 1000.0f ? juce::String (juce::roundToInt (f)) : vd::fixed (f / 1000.0, 1) + "k", box,
                    juce::Justification::centred, true);
    }

    // The same limit as in plotArea(), which reserves no column for the scope below it; change
    // both together.
    if (getWidth() >= 440)
        paintScope (g, p);
    paintCorrelation (g);
}

void MasteringImagerVisual::paintScope (juce::Graphics& g, juce::Rectangle<float> p) const
{
    const auto width = (float) getWidth();
    const auto dim = vd::text (*this).withMultipliedAlpha (0.55f);
    const auto s = juce::jlimit (125.0f, 230.0f, width / 4.0f);
    // Paint returns early below a height of 180, so the plot is at least 91 high here and the size
    // stays positive.
    const auto size = std::min (p.getHeight() - 25.0f, s - 12.0f);
    const auto r = size / 2.0f;
    const auto cx = width - 12.0f - s / 2.0f, cy = 29.0f + p.getHeight() / 2.0f;

    g.setColour (dim.withAlpha (0.28f));
    g.drawEllipse (cx - r, cy - r, 2 * r, 2 * r, 1.0f);
    g.drawEllipse (cx - r / 2, cy - r / 2, r, r, 0.6f);
    g.drawLine (cx - r, cy, cx + r, cy, 0.6f);
    g.drawLine (cx, cy - r, cx, cy + r, 0.6f);
    // 0.707 is roughly the cosine of 45 degrees, so the diagonals end on the outer circle. They
    // are where a signal in one channel alone falls.
    g.drawLine (cx - 0.707f * r, cy - 0.707f * r, cx + 0.707f * r, cy + 0.707f * r, 0.5f);
    g.drawLine (cx + 0.707f * r, cy - 0.707f * r, cx - 0.707f * r, cy + 0.707f * r, 0.5f);

    float m = 0.0f;
    for (int k = 0; k < scopePointCount; ++k)
        m = std::max (m, std::hypot (scopePoints[(size_t) k].x, scopePoints[(size_t) k].y));

    if (scopePointCount > 1 && m > 0.00001f)
    {
        // Scales the farthest point to 92% of the radius, so the trace shows the shape of the
        // stereo image and not its level. With a radius of 94 and a peak of 0.5 the gain is about
        // 173. The threshold above keeps near silence from being blown up and avoids dividing by
        // zero.
        const auto gain = 0.92f * r / m;
        juce::Path trace;
        for (int k = 0; k < scopePointCount; ++k)
        {
            const juce::Point<float> pt (cx + scopePoints[(size_t) k].x * gain, cy - scopePoints[(size_t) k].y * gain);
            if (k == 0)
                trace.startNewSubPath (pt);
            else
                trace.lineTo (pt);
        }
        g.setColour (bandColour (0).withAlpha (0.13f));
        // A wide faint stroke goes down first as a glow, with the thin bright line on top.
        g.strokePath (trace, juce::PathStrokeType (3.0f));
        g.setColour (bandColour (0).withAlpha (0.7f));
        g.strokePath (trace, juce::PathStrokeType (0.9f));
    }
    else
    {
        g.setFont (font (10.0f));
        g.setColour (dim);
        g.drawText ("No stereo signal", juce::Rectangle<float> (cx - r, cy - r, size, size),
                    juce::Justification::centred, true);
    }
    g.setFont (font (9.0f));
    g.setColour (dim);
    g.drawText ("OUTPUT VECTORSCOPE / AUTO", juce::Rectangle<float> (width - s - 12, p.getBottom() + 20, s, 15),
                juce::Justification::centred, true);
    g.drawText ("M", juce::Rectangle<float> (cx - 8, cy - r - 14, 16, 12), juce::Justification::centred, true);
}

void MasteringImagerVisual::paintCorrelation (juce::Graphics& g) const
{
    const auto dim = vd::text (*this).withMultipliedAlpha (0.55f);
    const auto height = (float) getHeight();
    const auto rh = std::min (height, 19.0f), ry = height - rh;
    const auto cw = std::max ((float) getWidth() - 24.0f, 0.0f);

    g.setFont (font (9.0f));
    g.setColour (dim);
    g.drawText ("CORRELATION", juce::Rectangle<float> (12, ry, 90, rh), juce::Justification::centredLeft, true);
    // Ends 48 pixels before the right edge, 3 short of the column for the number.
    const juce::Rectangle<float> bar (107, ry + 6, std::max (cw - 131, 0.0f), std::max (rh - 12, 0.0f));
    g.setColour (dim.withAlpha (0.17f));
    g.fillRoundedRectangle (bar, 2.0f);

    // A reading that is not finite is shown as 1, full correlation.
    const auto c = std::isfinite (meters.correlation) ? juce::jlimit (-1.0f, 1.0f, meters.correlation) : 1.0f;
    const auto colour = bandColour (c < 0.0f ? 3 : 0);
    // Maps -1 to 1 onto the bar, which fills from its centre towards the value: 0.5 lies at three
    // quarters, so the third quarter is filled. Negative values fill leftwards in another colour.
    const auto mx = bar.getX() + (c + 1.0f) / 2.0f * bar.getWidth(), mc = bar.getCentreX();
    g.setColour (colour);
    g.fillRoundedRectangle (juce::Rectangle<float> (std::min (mx, mc), bar.getY(), std::abs (mx - mc), bar.getHeight()),
                            2.0f);
    // Marks the value even at 0, where the fill has no width.
    g.fillRect (juce::Rectangle<float> (mx - 1, bar.getY() - 2, 2, bar.getHeight() + 4));
    g.drawText (vd::fixed (c, 2), juce::Rectangle<float> (12 + cw - std::min (cw, 33.0f), ry, std::min (cw, 33.0f), rh),
                juce::Justification::centredRight, true);
}

} // namespace kalvo::mastering
