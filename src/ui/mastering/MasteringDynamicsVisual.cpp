/*
 * Draws the dynamics graph and turns pointer gestures into edits of a local copy of the mastering
 * state. The geometry helpers (curve area, band columns, ratio strips, crossover lines) serve both
 * painting and hit testing, so what is drawn and what can be grabbed stay in step. A press stores
 * what is grabbed and its starting value, drags compute from that, and each edit passes through
 * commitEdit(), which sanitises, repaints and reports. Without multiband the same code runs with
 * one column and the glue settings in place of a band. Meters and snapshots arrive separately and
 * only affect the drawing.
 */
#include "ui/mastering/MasteringDynamicsVisual.h"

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

// The right and bottom edges are excluded, so two rectangles that touch never both claim the same
// point.
bool holds (juce::Rectangle<float> r, juce::Point<float> p)
{
    return p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY() && p.y < r.getBottom();
}

// Below 1000 Hz the fraction is cut off, not rounded: 250.7 reads "250". From 1000 Hz on the value
// is shown in thousands, so 2500 reads "2.5k".
juce::String frequencyText (float hz)
{
    return hz < 1000.0f ? juce::String ((int) hz) : vd::fixed (hz / 1000.0, 1) + "k";
}
} // namespace

MasteringDynamicsVisual::MasteringDynamicsVisual() : state (initDefaultState())
{
    setTooltip ("Drag a band to adjust its threshold. Drag a divider to move a crossover. Drag the ratio strip below a "
                "curve to change its ratio. Shift gives fine control.");
    setOpaque (true);
}

// The upper limit depends on state.multiband, so this has to run again whenever the state is
// replaced. With multiband on, 7 becomes 3; with it off, every index becomes 0.
int MasteringDynamicsVisual::clampBand (int i) const noexcept
{
    return i < 0 ? 0 : (state.multiband ? std::min (i, 3) : 0);
}

void MasteringDynamicsVisual::setState (const MasteringState& s)
{
    // Band reductions received in the previous mode do not describe the new one. Clearing the flag
    // makes paint() hide the multiband meters until setMeters() runs again. The comparison must
    // come before the state is overwritten.
    if (s.multiband != state.multiband)
        metersValid = false;
    state = sanitizeState (s);
    selectedBand = clampBand (selectedBand);
    repaint();
}

void MasteringDynamicsVisual::setMeters (const MeterSnapshot& m)
{
    meters = m;
    for (size_t i = 0; i < (size_t) numDynamicsBands; ++i)
    {
        // Gain is turned into a positive reduction: -3.5 dB is stored as 3.5, a boost is stored as
        // 0, and 60 dB is the most that is kept.
        const auto r = std::min (60.0f, -m.dynamicsBandGainDb[i]);
        bandReductionDb[i] = std::isfinite (r) && r > 0.0f ? r : 0.0f;
    }
    metersValid = true;
    repaint();
}

void MasteringDynamicsVisual::setVisualSnapshot (const MasteringVisualSnapshot& v)
{
    // The rate is used to design and evaluate the detector curve in paint(), which needs a
    // positive, finite value; 48000 stands in otherwise.
    sampleRate = std::isfinite (v.sampleRate) && v.sampleRate > 0.0 ? v.sampleRate : 48000.0;
    // A count of 0 is what hides the spectrum. The old heights stay in the array but are not
    // drawn.
    spectrumCount = vd::carriesAnalysis (v) ? MasteringVisualSnapshot::numBands : 0;
    if (spectrumCount > 0)
        vd::spectrumHeights (v.inputSpectrumDb, spectrum);
    repaint();
}

// Unlike select(), this does not call onBandSelected, so an owner can set the band from that
// callback without starting a loop.
void MasteringDynamicsVisual::setSelectedBand (int i)
{
    selectedBand = clampBand (i);
    repaint();
}

// State is sanitised before the callback, so listeners and the next paint see the same corrected
// values. `final` is false while a drag is running and true for a finished edit.
void MasteringDynamicsVisual::commitEdit (bool final)
{
    state = sanitizeState (state);
    repaint();
    if (onStateChanged)
        onStateChanged (state, final);
}

// The header takes up to 29 px and the strips 36% of the height, held between 85 and 135 px. At a
// height of 300 that is 29 and 108, which leaves 163 for the curve. The height never falls below
// 1, since mouseDrag() divides by it.
juce::Rectangle<float> MasteringDynamicsVisual::curveArea() const
{
    const auto b = getLocalBounds().toFloat();
    const auto header = std::min (b.getHeight(), 29.0f);
    const auto rest = b.getHeight() - header;
    const auto strips = juce::jlimit (85.0f, 135.0f, 0.36f * b.getHeight());
    return { b.getX() + 12.0f, b.getY() + header, std::max (0.0f, b.getWidth() - 24.0f),
             std::max (1.0f, rest - std::min (rest, strips)) };
}

// Logarithmic over three decades, 20 Hz to 20 kHz: 20 Hz lies on the left edge, 200 Hz a third of
// the way across and 20 kHz on the right edge. Values outside are pinned to the edges, which also
// keeps the logarithm away from zero.
float MasteringDynamicsVisual::frequencyToX (float hz) const
{
    const auto a = curveArea();
    return a.getX()
           + (float) (std::log (juce::jlimit (20.0f, 20000.0f, hz) / 20.0f) / std::log (1000.0)) * a.getWidth();
}

juce::Rectangle<float> MasteringDynamicsVisual::bandColumn (int i) const
{
    const auto a = curveArea();
    if (! state.multiband)
        return a;
    // A column runs from the crossover below it to the one above it; the first and last use the
    // plot edges instead. Widths stay non-negative only while the crossovers are in ascending
    // order.
    const auto l = i == 0 ? a.getX() : frequencyToX (state.dynamicsCrossoverHz[(size_t) i - 1]);
    const auto r = i == 3 ? a.getRight() : frequencyToX (state.dynamicsCrossoverHz[(size_t) i]);
    return { l, a.getY(), r - l, a.getHeight() };
}

int MasteringDynamicsVisual::bandColumnAt (float x) const
{
    for (int i = 0; i < columns(); ++i)
    {
        const auto c = bandColumn (i);
        // Both edges count as inside, so a point exactly on a crossover belongs to two columns and
        // the lower band wins.
        if (c.getX() <= x && x <= c.getRight())
            return i;
    }
    return -1;
}

int MasteringDynamicsVisual::crossoverAt (float x) const
{
    if (! state.multiband)
        return -1;
    // The grab zone reaches just under 8 px to either side of a line. Where two lines are that
    // close together, the lower crossover is picked.
    for (int k = 0; k < 3; ++k)
        if (std::abs (frequencyToX (state.dynamicsCrossoverHz[(size_t) k]) - x) < 8.0f)
            return k;
    return -1;
}

// Strips are equally wide whatever the crossovers are, so a narrow band still has a usable ratio
// control. They start 24 px below the curve, leaving room for the frequency labels, and end 8 px
// above the bottom edge.
juce::Rectangle<float> MasteringDynamicsVisual::ratioStrip (int i) const
{
    const auto a = curveArea();
    const auto cw = a.getWidth() / (float) columns();
    return { a.getX() + 3.0f + (float) i * cw, a.getBottom() + 24.0f, cw - 6.0f,
             std::max (1.0f, (float) getHeight() - a.getBottom() - 32.0f) };
}

int MasteringDynamicsVisual::pickBand (juce::Point<float> p, bool skipCrossovers, bool& inRatioZone) const
{
    inRatioZone = false;
    if (holds (curveArea(), p))
    {
        if (skipCrossovers && crossoverAt (p.x) >= 0)
            return -1;
        return bandColumnAt (p.x);
    }
    for (int i = 0; i < columns(); ++i)
    {
        const auto s = ratioStrip (i);
        if (holds (s, p))
        {
            // Only the lowest 24 px of a strip act on the ratio. This covers the ratio bar that
            // paintStrip() draws there; the rest of the strip acts on the threshold.
            inRatioZone = p.y > s.getBottom() - 24.0f;
            return i;
        }
    }
    return -1;
}

// The callback runs on every call, even when the band was already selected, and receives the
// clamped index.
void MasteringDynamicsVisual::select (int i)
{
    selectedBand = clampBand (i);
    repaint();
    if (onBandSelected)
        onBandSelected (selectedBand);
}

void MasteringDynamicsVisual::mouseDown (const juce::MouseEvent& e)
{
    dragIndex = -1;
    dragMode = 0;
    const auto p = e.position;
    if (holds (curveArea(), p))
    {
        // Crossovers are tested before columns because each line lies on a column border, where
        // the column test would otherwise take every press. A crossover drag leaves the selection
        // alone and needs no starting value, as it follows the pointer directly.
        const auto k = crossoverAt (p.x);
        if (k >= 0)
        {
            dragIndex = k;
            dragMode = 3;
            return;
        }
        const auto i = bandColumnAt (p.x);
        if (i < 0)
            return;
        dragIndex = i;
        dragMode = 1;
        select (i);
    }
    else
    {
        bool ratio = false;
        const auto i = pickBand (p, false, ratio);
        if (i < 0)
            return;
        select (i);
        dragIndex = i;
        dragMode = ratio ? 2 : 1;
    }
    // Drags are computed from this value and the press position, not step by step, so clamping at
    // a limit loses nothing: moving back returns to the same values.
    dragStartValue = dragMode == 2 ? band (dragIndex).ratio : band (dragIndex).thresholdDb;
    dragStartY = p.y;
}

void MasteringDynamicsVisual::mouseDrag (const juce::MouseEvent& e)
{
    if (dragIndex < 0 || dragMode == 0)
        return;
    // Shift scales the whole offset since the press to 15%. It has no effect on crossovers.
    const auto f = e.mods.isShiftDown() ? 0.15f : 1.0f;
    const auto a = curveArea();
    if (dragMode == 3)
    {
        // The inverse of frequencyToX(): halfway across gives 20 * 1000^0.5, about 632 Hz.
        const auto v =
            20.0f
            * std::pow (1000.0f, juce::jlimit (0.0f, 1.0f, (e.position.x - a.getX()) / std::max (a.getWidth(), 1.0f)));
        vd::moveCrossover (state.dynamicsCrossoverHz, dragIndex, v);
    }
    else if (dragMode == 1)
    {
        // The full plot height equals 60 dB. On a plot 163 px high, moving up by 16.3 px raises
        // the threshold by 6 dB.
        band (dragIndex).thresholdDb =
            juce::jlimit (-60.0f, 0.0f, dragStartValue + (dragStartY - e.position.y) / a.getHeight() * 60.0f * f);
    }
    else
    {
        // The ratio moves in equal factors per pixel, a full strip width being a factor of 20.
        // Starting at 2:1, half a width to the right gives 2 * 20^0.5, about 8.9:1. The 40 px
        // minimum keeps a very narrow strip from becoming too sensitive.
        const auto w = std::max (ratioStrip (dragIndex).getWidth(), 40.0f);
        const auto dx = (float) (e.getPosition().x - e.getMouseDownPosition().x);
        band (dragIndex).ratio = juce::jlimit (1.0f, 20.0f, dragStartValue * std::pow (20.0f, dx / w * f));
    }
    commitEdit (false);
}

void MasteringDynamicsVisual::mouseUp (const juce::MouseEvent&)
{
    // Any press that grabbed something ends with a final commit, even if the pointer never moved.
    // The drag fields are reset afterwards, so a later drag event without a grab does nothing.
    if (dragMode != 0)
        commitEdit (true);
    dragMode = 0;
    dragIndex = -1;
}

void MasteringDynamicsVisual::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    bool ratio = false;
    const auto i = pickBand (e.position, false, ratio);
    if (i < 0)
        return;
    select (i);
    // A wheel delta of 0.1 moves the threshold by 1 dB or the ratio by 0.2, and a tenth of that
    // with Shift. A wheel turn has no release event, so each one is committed as final.
    const auto s = (e.mods.isShiftDown() ? 1.0f : 10.0f) * wheel.deltaY;
    auto& b = band (selectedBand);
    if (ratio)
        b.ratio = juce::jlimit (1.0f, 20.0f, b.ratio + 0.2f * s);
    else
        b.thresholdDb = juce::jlimit (-60.0f, 0.0f, b.thresholdDb + s);
    commitEdit (true);
}

void MasteringDynamicsVisual::mouseDoubleClick (const juce::MouseEvent& e)
{
    bool ratio = false;
    // Dividers are skipped here, so a double-click on a crossover does not reset the threshold of
    // the band beneath it. The wheel does not skip them.
    const auto i = pickBand (e.position, true, ratio);
    if (i < 0)
        return;
    select (i);
    auto& b = band (selectedBand);
    if (ratio)
        b.ratio = 1.25f;
    else
        b.thresholdDb = -18.0f;
    commitEdit (true);
}

void MasteringDynamicsVisual::paint (juce::Graphics& g)
{
    const auto text = vd::text (*this);
    const auto bg = vd::background (*this);
    const auto dim = text.withMultipliedAlpha (0.55f);
    g.fillAll (bg);
    // Too small for the fixed text and strip sizes below, so only the background is drawn.
    if (getWidth() < 180 || getHeight() < 180)
        return;

    const auto a = curveArea();
    const auto on = active();
    const auto n = columns();
    // 0 dB is the top edge and -60 dB the bottom one, so -18 dB lies 30% of the way down.
    const auto yOf = [&a] (float db) { return a.getY() - db / 60.0f * a.getHeight(); };
    const auto gain = meters.moduleGainDb[dynamicsModule];
    // Reduction of the module as a whole, shown in the header and used for the single broadband
    // column. Bypass, a boost and a non-finite gain all read as 0.
    const auto r = on && std::isfinite (gain) ? std::max (0.0f, -gain) : 0.0f;
    const auto colour = [] (int i) { return juce::Colour (vd::bandColours[i]); };
    const auto half = (float) (getWidth() / 2);

    g.setFont (font (11.0f));
    g.setColour (text);
    g.drawText (state.multiband ? "MULTIBAND DYNAMICS" : "BROADBAND GLUE", juce::Rectangle<float> (12, 5, half, 19),
                juce::Justification::centredLeft, true);
    g.setColour (on ? colour (0) : dim);
    g.drawText (on ? "REDUCTION  " + vd::fixed (r, 1) + " dB" : juce::String ("DYNAMICS BYPASSED"),
                juce::Rectangle<float> ((float) getWidth() / 2.0f, 5, (float) getWidth() / 2.0f - 12, 19),
                juce::Justification::centredRight, true);

    for (int i = 0; i < n; ++i)
    {
        g.setColour (colour (i).withAlpha (i == selectedBand ? 0.13f : 0.06f));
        g.fillRect (bandColumn (i));
    }

    g.setFont (font (9.0f));
    for (int db = -48; db <= 0; db += 12)
    {
        const auto y = yOf ((float) db);
        g.setColour (text.withAlpha (0.16f));
        g.drawLine (a.getX(), y, a.getRight(), y, 1.0f);
        g.setColour (dim);
        g.drawText (juce::String (db), juce::Rectangle<float> (a.getX() + 3, y + 2, 28, 12),
                    juce::Justification::centredLeft, true);
    }
    for (float f : { 20.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f })
    {
        const auto x = frequencyToX (f);
        g.setColour (text.withAlpha (0.15f));
        g.drawLine (x, a.getY(), x, a.getBottom(), 1.0f);
        g.setColour (dim);
        // Labels are centred on their line but pushed inwards at the ends, so "20" and "20.0k"
        // stay within the plot width.
        g.drawText (frequencyText (f),
                    juce::Rectangle<float> (juce::jlimit (a.getX(), std::max (a.getX(), a.getRight() - 35), x - 17),
                                            a.getBottom() + 3, 35, 15),
                    juce::Justification::centred, true);
    }

    if (spectrumCount > 1)
    {
        juce::Path p;
        p.startNewSubPath (a.getX(), a.getBottom());
        for (int j = 0; j < spectrumCount; ++j)
            p.lineTo (a.getX() + (float) j / (float) (spectrumCount - 1) * a.getWidth(),
                      a.getBottom() - a.getHeight() * spectrum[(size_t) j]);
        // The outline is stroked while the path is still open; only then is it closed along the
        // bottom for the fill. Closing it first would draw a line along the baseline.
        g.setColour (text.withAlpha (0.28f));
        g.strokePath (p, juce::PathStrokeType (1.0f));
        p.lineTo (a.getRight(), a.getBottom());
        p.closeSubPath();
        g.setColour (text.withAlpha (0.035f));
        g.fillPath (p);
    }

    // The detector high-pass is drawn for the broadband mode only. Its response is sampled at 161
    // log-spaced points, held below half the sample rate, with a floor on the magnitude so that
    // the logarithm never sees zero.
    if (! state.multiband && state.detectorHighPassHz > 0.0f)
    {
        BiquadCoefficients hp;
        makeHighPass (hp, sampleRate, std::max (10.0, (double) state.detectorHighPassHz), 0.7071067811865475);
        juce::Path p;
        for (int j = 0; j <= 160; ++j)
        {
            const auto f = 20.0 * std::pow (1000.0, j / 160.0);
            const auto m = std::abs (vd::response (hp, vd::angleOf (std::min (f, 0.499 * sampleRate), sampleRate)));
            const auto db = juce::jlimit (-60.0, 0.0, 20.0 * std::log10 (std::max (m, 0.000001)));
            const juce::Point<float> pt (frequencyToX ((float) f), yOf ((float) db));
            if (j == 0)
                p.startNewSubPath (pt);
            else
                p.lineTo (pt);
        }
        g.setColour (dim);
        g.strokePath (p, juce::PathStrokeType (1.0f));
        g.drawText ("DETECTOR HP " + frequencyText (state.detectorHighPassHz) + " Hz",
                    juce::Rectangle<float> (a.getX() + 8, a.getBottom() - 17, 150, 17),
                    juce::Justification::centredLeft, true);
    }

    // The broadband reading comes from the module gain and needs no band data, so only multiband
    // waits for valid meters.
    const auto meterShown = ! (state.multiband && ! metersValid);
    std::array<float, numDynamicsBands> reduction {};
    for (int i = 0; i < n; ++i)
    {
        const auto& L = band (i);
        const auto column = bandColumn (i);
        const auto cx = column.getX(), cw = column.getWidth();
        const auto t = yOf (L.thresholdDb);
        const auto c = colour (i);
        g.setColour (c.withAlpha (on ? 0.15f : 0.055f));
        // Shades the part above the threshold, the levels at which the band starts to act.
        g.fillRect (juce::Rectangle<float> (cx + 1, a.getY(), std::max (0.0f, cw - 2), t - a.getY()));
        g.setColour (c.withAlpha (on ? 0.95f : 0.45f));
        g.drawLine (cx + 2, t, cx + cw - 2, t, i == selectedBand ? 2.0f : 1.0f);
        g.fillEllipse (juce::Rectangle<float> (8, 8).withCentre ({ cx + cw / 2, t }));
        if (cw > 42.0f)
        {
            g.setFont (font (11.0f));
            // The value sits just under the threshold line, but is held inside the plot when the
            // threshold is near either end.
            const auto ty = std::max (a.getY() + 15, std::min (t + 4, a.getBottom() - 17));
            g.drawText (vd::fixed (L.thresholdDb, 1) + " dB", juce::Rectangle<float> (cx + 4, ty, cw - 8, 15),
                        juce::Justification::centred, true);
            g.setFont (font (9.0f));
            g.drawText (state.multiband ? bandNames[i] : "GLUE",
                        juce::Rectangle<float> (cx + 4, a.getY() + 4, std::max (0.0f, cw - 8),
                                                std::min (15.0f, std::max (0.0f, a.getHeight() - 8))),
                        juce::Justification::centred, true);
        }
        reduction[(size_t) i] = on ? (state.multiband ? bandReductionDb[(size_t) i] : r) : 0.0f;
        if (meterShown && cw > 22.0f)
        {
            const juce::Rectangle<float> track (cx + cw - 9, a.getY() + 8, 4, a.getHeight() - 16);
            g.setColour (c.withAlpha (0.1f));
            g.fillRect (track);
            g.setColour (c);
            // The bar grows downwards and is full at the band's range limit: 3 dB of reduction
            // with a 12 dB range fills a quarter. The 6 dB minimum keeps a small or zero range
            // from exaggerating the meter or dividing by zero.
            g.fillRect (track.withHeight (
                track.getHeight() * juce::jlimit (0.0f, 1.0f, reduction[(size_t) i] / std::max (L.rangeDb, 6.0f))));
        }
    }

    for (int i = 0; i < n; ++i)
        paintStrip (g, i, reduction[(size_t) i], meterShown);

    // Crossovers are drawn last so that their grips and labels stay visible over the band columns.
    if (state.multiband)
    {
        for (int k = 0; k < 3; ++k)
        {
            const auto x = frequencyToX (state.dynamicsCrossoverHz[(size_t) k]);
            g.setColour (text.withAlpha (dragMode == 3 && dragIndex == k ? 1.0f : 0.55f));
            g.drawLine (x, a.getY(), x, a.getBottom(), 1.0f);
            g.fillRoundedRectangle (juce::Rectangle<float> (x - 4, a.getCentreY() - 12, 8, 24), 3.0f);
            const juce::Rectangle<float> box (x - 24, a.getBottom() - 18, 48, 16);
            g.setColour (bg);
            g.fillRoundedRectangle (box, 3.0f);
            g.setColour (text);
            g.setFont (font (10.0f));
            g.drawText (frequencyText (state.dynamicsCrossoverHz[(size_t) k]), box, juce::Justification::centred, true);
        }
    }
}

void MasteringDynamicsVisual::paintStrip (juce::Graphics& g, int i, float reduction, bool meterShown) const
{
    const auto text = vd::text (*this);
    const auto dim = text.withMultipliedAlpha (0.55f);
    const auto c = juce::Colour (vd::bandColours[i]);
    const auto& L = band (i);
    const auto s = ratioStrip (i);
    const auto sx = s.getX(), sy = s.getY(), sw = s.getWidth(), sh = s.getHeight();
    const auto selected = i == selectedBand;

    g.setColour (c.withAlpha (selected ? 0.095f : 0.035f));
    g.fillRoundedRectangle (s, 4.0f);
    g.setColour (c.withAlpha (selected ? 0.7f : 0.15f));
    g.drawRoundedRectangle (s, 4.0f, 1.0f);

    const auto gx = sx + 7, gy = sy + 5;
    // The transfer graph takes up to 64% of the inner width, and its height leaves the bottom of
    // the strip free for the ratio bar.
    const auto gw = std::min (0.64f * std::max (0.0f, sw - 14), 180.0f);
    const auto gh = std::max (0.0f, std::max (0.0f, sh - 10) - 24);
    g.setColour (dim.withAlpha (0.24f));
    // The unity line. Input spans 60 dB across and output 72 dB upwards, from -60 to +12, so 0 dB
    // in and out ends at 60/72 of the height.
    g.drawLine (gx, gy + gh, gx + gw, gy + gh - gh * 60.0f / 72.0f, 1.0f);
    g.drawRect (juce::Rectangle<float> (gx, gy, gw, gh), 0.5f);

    juce::Path curve;
    const auto h = L.kneeDb / 2.0f;
    for (int k = 0; k <= 100; ++k)
    {
        const auto u = 0.6f * (float) k - 60.0f;
        const auto d = u - L.thresholdDb;
        auto change = 0.0f;
        // Above the knee the full slope applies; inside it the change grows with the square and
        // meets the straight part at its upper end. With threshold -18, ratio 2 and knee 6, an
        // input of -18 changes by -0.375 dB and one of -6 by -6 dB. A zero knee never reaches the
        // division.
        if (d > h)
            change = (1.0f / L.ratio - 1.0f) * d;
        else if (d > -h && L.kneeDb > 0.0f)
            change = (1.0f / L.ratio - 1.0f) * (d + h) * (d + h) / (2.0f * L.kneeDb);
        // The range caps the reduction before makeup is added, so makeup is not limited by it.
        change = std::max (change, -L.rangeDb);
        const auto o = juce::jlimit (-60.0f, 12.0f, u + change + L.makeupDb);
        const juce::Point<float> p (gx + (u + 60.0f) / 60.0f * gw, gy + gh - (o + 60.0f) / 72.0f * gh);
        if (k == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }
    g.setColour (c);
    g.strokePath (curve, juce::PathStrokeType (1.8f));

    const auto x0 = gx + gw + 9;
    const auto rw = std::max (0.0f, std::max (0.0f, sx + sw - (gx + gw + 7)) - 4);
    const auto av = std::max (0.0f, std::max (0.0f, sh - 25) - 8);
    const auto gh2 = std::min (av, 16.0f);
    const auto ch = std::min (av - gh2, 13.0f);
    g.setFont (font (10.0f));
    g.drawText ("GR " + (meterShown ? vd::fixed (reduction, 1) : juce::String ("-")),
                juce::Rectangle<float> (x0, sy + 4, rw, gh2), juce::Justification::centredLeft, true);
    g.setColour (dim);
    g.drawText ("Cap " + vd::fixed (L.rangeDb, 1), juce::Rectangle<float> (x0, sy + 4 + gh2, rw, ch),
                juce::Justification::topLeft, true);

    // Whatever height is left after the two text lines goes to the envelope, which is dropped if
    // it would be too small to read.
    const auto e = av - gh2 - ch;
    if (e >= 18.0f && rw >= 28.0f)
    {
        const auto et = sy + 4 + gh2 + ch;
        const auto p = std::max (0.0f, e - 10);
        g.setColour (c.withAlpha (0.35f));
        g.drawLine (x0, et, x0 + rw / 4, et, 0.6f);
        g.drawLine (x0 + rw / 4, et, x0 + rw / 4, et + p, 0.6f);
        juce::Path env;
        const auto attack = std::max (0.001, (double) L.attackMs), release = std::max (0.001, (double) L.releaseMs);
        for (int l = 0; l <= 100; ++l)
        {
            const auto t = 10.0 * l;
            // The response to a 250 ms pulse, over one second in 10 ms steps. Release starts from
            // the level the attack reached, so the curve has no jump: with 100 ms attack and 250
            // ms release it peaks at 0.92 and is down to 0.34 at 500 ms.
            const auto v = t <= 250.0 ? 1.0 - std::exp (-t / attack)
                                      : std::exp (-(t - 250.0) / release) * (1.0 - std::exp (-250.0 / attack));
            const juce::Point<float> pt (x0 + (float) l / 100.0f * rw, et + p - (float) v * p);
            if (l == 0)
                env.startNewSubPath (pt);
            else
                env.lineTo (pt);
        }
        g.setColour (c);
        g.strokePath (env, juce::PathStrokeType (1.2f));
        g.setColour (dim);
        g.setFont (font (8.0f));
        g.drawText ("A/R  1 sec", juce::Rectangle<float> (x0, et + e - 10, rw, 10), juce::Justification::centredLeft,
                    true);
    }

    const juce::Rectangle<float> bar (sx + 8, sy + sh - 20, std::max (0.0f, sw - 16), 18);
    g.setColour (c.withAlpha (0.14f));
    g.fillRoundedRectangle (bar, 3.0f);
    g.setColour (c.withAlpha (0.25f));
    // Log scale, in line with the drag: 1:1 is empty, about 4.5:1 is half full and 20:1 is full.
    g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * std::log (L.ratio) / std::log (20.0f)), 3.0f);
    g.setColour (text);
    g.setFont (font (11.0f));
    g.drawText (vd::fixed (L.ratio, 2) + ":1", bar, juce::Justification::centred, true);
}

} // namespace kalvo::mastering
