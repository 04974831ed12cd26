/*
 * Hosts three interactive graphs in one component and picks one by mode: 0 resonance, 1 low end, 2
 * colour. Meter and snapshot setters store cleaned values that the view classes read while
 * painting. Mouse input finds a handle, lets the matching view change state, sanitises it and
 * reports it through onStateChanged. Handle numbers are unique across the modes (1 to 4, 5 to 8, 9
 * to 11), so a number alone selects the view. While a handle is held, the local state takes
 * precedence over setState.
 */
#include "ui/mastering/MasteringCharacterVisual.h"

#include "ui/mastering/HarmonicColorView.h"
#include "ui/mastering/LowEndShapeView.h"
#include "ui/mastering/ResonanceControlView.h"
#include "ui/mastering/VisualDrawing.h"

#include <cmath>

namespace kalvo::mastering
{

namespace vd = visualDrawing;

namespace
{
// Both arrays are indexed by mode, so their order has to match moduleOfMode and setModule.
const char* const titles[] { "RESONANCE CONTROL", "LOW-END SHAPE", "HARMONIC COLOR" };
const char* const tooltips[] {
    "Drag the range edges and cut limit. Scroll to adjust sensitivity. Double-click to reset.",
    "Drag Weight, Punch, Sustain, and Harmonics in the graph. Double-click a handle to reset it.",
    "Drag Drive, Mix, or the clip ceiling. Scroll over the transfer curve to adjust drive. Double-click to reset.",
};

juce::String signedDb (float v) { return (v > 0.0f ? "+" : "") + vd::fixed (v, 1) + " dB"; }

// Shows values in the units of the graphs: punch and sustain are multiplied by 3 to read as dB,
// and fractions by 100 to read as percentages.
juce::String bubbleText (const MasteringState& s, int handle)
{
    switch (handle)
    {
        case 1: return "From " + vd::frequencyLabel (s.cleanLowHz) + " Hz";
        case 2: return "To " + vd::frequencyLabel (s.cleanHighHz) + " Hz";
        case 3: return "Maximum cut " + vd::fixed (s.cleanMaxCutDb, 1) + " dB";
        case 4: return "Sensitivity " + vd::general (s.cleanAmount * 100.0) + "%";
        case 5: return "Weight " + signedDb (s.bassWeightDb);
        case 6: return "Punch " + signedDb (s.bassPunch * 3.0f);
        case 7: return "Sustain " + signedDb (s.bassSustain * 3.0f);
        case 8: return "Harmonics " + vd::general (s.bassHarmonics * 100.0) + "%";
        case 9: return "Drive " + vd::fixed (s.colorDriveDb, 1) + " dB";
        case 10: return "Mix " + vd::general (s.colorMix * 100.0) + "%";
        case 11: return "Clip drive " + vd::fixed (s.clipDriveDb, 1) + " dB";
        default: return {};
    }
}
} // namespace

// The clamp matters before the body runs, since mode indexes tooltips there.
MasteringCharacterVisual::MasteringCharacterVisual (int m) : state (initDefaultState()), mode (juce::jlimit (0, 2, m))
{
    setTooltip (tooltips[mode]);
}

int MasteringCharacterVisual::moduleOfMode() const noexcept
{
    return mode == 1 ? bassModule : (mode == 2 ? colorModule : cleanModule);
}

// A module other than bass or colour selects mode 0.
void MasteringCharacterVisual::setModule (int moduleIndex)
{
    setMode (moduleIndex == bassModule ? 1 : (moduleIndex == colorModule ? 2 : 0));
}

void MasteringCharacterVisual::setMode (int m)
{
    if (m == mode)
        return;
    mode = juce::jlimit (0, 2, m);
    // Handle numbers belong to one mode, so both are dropped. A drag in progress stops here,
    // though mouseUp still sends the final call if it had already changed something.
    activeHandle = hoverHandle = 0;
    setTooltip (tooltips[mode]);
    repaint();
}

void MasteringCharacterVisual::setState (const MasteringState& s)
{
    // During a drag the incoming state is discarded, not kept for later, so an update from outside
    // cannot pull the handle away from the pointer.
    if (activeHandle == 0)
        state = s;
    repaint();
}

void MasteringCharacterVisual::setMeters (const MeterSnapshot& m)
{
    meters = m;
    liveBandCount = numEqBands;
    for (size_t i = 0; i < liveBandCutDb.size(); ++i)
    {
        const auto v = m.cleanBandCutDb[i];
        // A non-finite reading shows as no cut, and others are held between -12 and 0 dB.
        liveBandCutDb[i] = std::isfinite (v) ? juce::jlimit (-12.0f, 0.0f, v) : 0.0f;
    }
    // Turns NaN, infinite and negative levels into 0, so transientPosition can divide by the slow
    // level plus a small constant.
    const auto level = [] (float v) { return std::isfinite (v) && v > 0.0f ? v : 0.0f; };
    bassFastHistory[(size_t) bassHistoryWrite] = level (m.bassFastLevel);
    bassSlowHistory[(size_t) bassHistoryWrite] = level (m.bassSlowLevel);
    // Advances once both histories are written, as they share this index. It wraps at 160, while
    // the count stops there; transientPosition depends on the same length.
    bassHistoryWrite = (bassHistoryWrite + 1) % 160;
    bassHistoryCount = std::min (bassHistoryCount + 1, 160);
    repaint();
}

void MasteringCharacterVisual::setVisualSnapshot (const MasteringVisualSnapshot& v)
{
    // A non-finite rate leaves the last good one in place.
    if (std::isfinite (v.sampleRate))
        sampleRate = juce::jlimit (8000.0, 384000.0, v.sampleRate);
    live = vd::carriesAnalysis (v);
    spectrumLowHz = 20.0f;
    spectrumHighHz = 20000.0f;
    // Without analysis the counts drop to 0. The arrays keep their old contents, but
    // drawSpectrumArea and the envelope plot check the counts first and do not read them.
    spectrumCount = live ? MasteringVisualSnapshot::numBands : 0;
    if (live)
        vd::spectrumHeights (v.inputSpectrumDb, spectrum);
    envelopeCount = live ? MasteringVisualSnapshot::historyLength : 0;
    if (live)
    {
        inputEnvelope = v.inputPeakHistory;
        outputEnvelope = v.outputPeakHistory;
    }
    repaint();
}

// Computed afresh by painting, hit testing and dragging, so they agree after a resize. At 600 x
// 300 the footer is 576 x 22 at y 266 and the content 532 x 214 at y 44. In mode 0 the main plot
// then gets about 362 px, the gap 42 and the secondary plot about 128.
MasteringCharacterVisual::Layout MasteringCharacterVisual::layout() const
{
    const auto b = getLocalBounds().toFloat();
    const auto ix = b.getX() + 12, iy = b.getY() + 12;
    // The limits here and below stop sizes from going negative in a very small component; paint
    // gives up when the main area is under 2 px.
    const auto iw = std::max (b.getWidth() - 24, 0.0f), ih = std::max (b.getHeight() - 24, 0.0f);
    const auto fh = std::min (ih, 22.0f);
    Layout l;
    l.footer = { ix, iy + ih - fh, iw, fh };
    const auto cx = ix + 22, cw = std::max (iw - 44, 0.0f);
    const auto hh = std::min (ih - fh, 24.0f);
    const auto cy = iy + hh + 8, ch = std::max (ih - fh - hh - 16, 0.0f);
    // Narrow content stacks the plots: with a height of 214 the main one gets about 120, the gap
    // 24 and the secondary one about 70.
    if (cw < 380.0f)
    {
        const auto m = 0.56f * ch;
        const auto gap = std::min (ch - m, 24.0f);
        l.main = { cx, cy, cw, m };
        l.secondary = { cx, cy + m + gap, cw, ch - m - gap };
    }
    else
    {
        const auto t = mode == 0 ? 0.68f : (mode == 1 ? 0.62f : 0.54f);
        const auto w0 = std::min (cw, t * cw);
        const auto gap = std::min (cw - w0, 42.0f);
        l.main = { cx, cy, w0, ch };
        l.secondary = { cx + w0 + gap, cy, cw - w0 - gap, ch };
    }
    return l;
}

// Derives the place from the current state each time, so hit testing, drawing and the value bubble
// use the same point.
juce::Point<float> MasteringCharacterVisual::handlePosition (int handle) const
{
    const auto l = layout();
    if (handle >= 1 && handle <= 4)
        return ResonanceControlView::handlePosition (*this, l, handle);
    if (handle >= 5 && handle <= 8)
        return LowEndShapeView::handlePosition (*this, l, handle);
    if (handle >= 9 && handle <= 11)
        return HarmonicColorView::handlePosition (*this, l, handle);
    return {};
}

int MasteringCharacterVisual::handleAt (juce::Point<float> p) const
{
    const auto first = mode == 0 ? 1 : (mode == 1 ? 5 : 9);
    // Handle 11 can be hit only while the clipper is on, which is also when it is drawn.
    const auto last = mode == 0 ? 4 : (mode == 1 ? 8 : (state.clipEnabled ? 11 : 10));
    int best = 0;
    // A handle must be closer than 18 px. The strict comparison below lets the lower number win a
    // tie.
    float bestDistance = 18.0f;
    for (int h = first; h <= last; ++h)
    {
        const auto d = handlePosition (h).getDistanceFrom (p);
        if (d < bestDistance)
        {
            best = h;
            bestDistance = d;
        }
    }
    return best;
}

void MasteringCharacterVisual::notify (bool final)
{
    if (onStateChanged)
        onStateChanged (state, final);
}

void MasteringCharacterVisual::mouseMove (const juce::MouseEvent& e)
{
    const auto h = handleAt (e.position);
    // Repaints only when the handle under the pointer changes, not on each movement.
    if (h != hoverHandle)
    {
        hoverHandle = h;
        repaint();
    }
    setMouseCursor (h != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void MasteringCharacterVisual::mouseExit (const juce::MouseEvent&)
{
    hoverHandle = 0;
    repaint();
}

void MasteringCharacterVisual::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;
    activeHandle = handleAt (e.position);
    // The colour view's drive drag works from this copy and the press position, so both must be
    // set before the first mouseDrag.
    dragStartState = state;
    mouseDownPosition = e.position;
    // Cleared so that a click without movement sends no final change from mouseUp.
    edited = false;
    if (activeHandle != 0)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    repaint();
}

void MasteringCharacterVisual::mouseDrag (const juce::MouseEvent& e)
{
    if (activeHandle == 0)
        return;
    const auto l = layout();
    if (activeHandle <= 4)
        ResonanceControlView::drag (*this, l, activeHandle, e.position);
    else if (activeHandle <= 8)
        LowEndShapeView::drag (*this, l, activeHandle, e.position);
    else
        HarmonicColorView::drag (*this, l, activeHandle, e.position);
    // Views may write values outside the permitted range, so this runs before the listener and the
    // next paint see them.
    state = sanitizeState (state);
    edited = true;
    notify (false);
    repaint();
}

void MasteringCharacterVisual::mouseUp (const juce::MouseEvent& e)
{
    if (edited)
    {
        // Comes before activeHandle is cleared, so a setState call made from inside this callback
        // is still ignored.
        notify (true);
        repaint();
    }
    activeHandle = 0;
    edited = false;
    // Refreshes the hover handle and cursor, which may differ at the release point.
    mouseMove (e);
}

void MasteringCharacterVisual::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto h = handleAt (e.position);
    if (h == 0)
        return;
    if (h <= 4)
        ResonanceControlView::reset (state, h);
    else if (h <= 8)
        LowEndShapeView::reset (state, h);
    else
        HarmonicColorView::reset (state, h);
    state = sanitizeState (state);
    // A reset is one complete edit, reported once as final.
    notify (true);
    repaint();
}

void MasteringCharacterVisual::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Undoes a reversed scroll direction, so the same wheel movement has the same effect on either
    // setting.
    const auto d = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    // The wheel changes one setting per mode wherever the pointer is. A delta of 0.25 adds 0.05
    // sensitivity, 0.75 dB of weight or 1.5 dB of drive, and each event counts as a final edit.
    if (mode == 0)
        state.cleanAmount += 0.2f * d;
    else if (mode == 1)
        state.bassWeightDb += 3.0f * d;
    else
        state.colorDriveDb += 6.0f * d;
    state = sanitizeState (state);
    notify (true);
    repaint();
}

juce::Colour MasteringCharacterVisual::textColour() const { return vd::text (*this); }
juce::Colour MasteringCharacterVisual::accentColour() const { return findColour (juce::Slider::thumbColourId); }
juce::Colour MasteringCharacterVisual::backgroundColour() const { return vd::darkBackground (*this); }

// Maps frequency logarithmically and pins values outside the range to the edges. Between 20 and
// 2000 Hz, 200 Hz falls in the middle. Requires 0 < lo < hi.
float MasteringCharacterVisual::frequencyX (juce::Rectangle<float> r, float hz, float lo, float hi)
{
    return r.getX() + r.getWidth() * std::log (juce::jlimit (lo, hi, hz) / lo) / std::log (hi / lo);
}

void MasteringCharacterVisual::text (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r,
                                     juce::Justification j)
{
    g.drawText (s, r, j, true);
}

void MasteringCharacterVisual::drawFrequencyGrid (juce::Graphics& g, juce::Rectangle<float> r, float lo, float hi,
                                                  float dbLow, float dbHigh) const
{
    const auto t = textColour();
    // Below 400 px the labels would crowd, so 20, 100, 1000 and 10000 Hz keep theirs while the
    // lines all stay.
    const auto all = r.getWidth() >= 400.0f;
    for (float f : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        if (f < lo || f > hi)
            continue;
        const auto x = frequencyX (r, f, lo, hi);
        g.setColour (t.withMultipliedAlpha (0.07f));
        vd::verticalLine (g, x, r.getY(), r.getBottom());
        if (all || f == 20.0f || f == 100.0f || f == 1000.0f || f == 10000.0f)
        {
            g.setColour (t.withMultipliedAlpha (0.4f));
            text (g, vd::frequencyLabel (f), { x - 18, r.getBottom() + 4, 36, 12 }, juce::Justification::centred);
        }
    }
    // An empty or reversed dB range leaves just the frequency lines and avoids dividing by zero.
    if (dbLow > dbHigh || dbHigh - dbLow <= 0.0f)
        return;
    // The small margin keeps the top line despite rounding; -9 to 9 gives seven lines.
    for (auto v = dbLow; v <= dbHigh + 0.001f; v += 3.0f)
    {
        const auto y = r.getBottom() - (v - dbLow) * r.getHeight() / (dbHigh - dbLow);
        g.setColour (t.withMultipliedAlpha (std::abs (v) < 0.01f ? 0.22f : 0.06f));
        vd::horizontalLine (g, y, r.getX(), r.getRight());
        g.setColour (t.withMultipliedAlpha (0.4f));
        text (g, vd::general (v), { r.getX() - 30, y - 6, 24, 12 }, juce::Justification::centredRight);
    }
}

void MasteringCharacterVisual::drawSpectrumArea (juce::Graphics& g, juce::Rectangle<float> r, float lo, float hi) const
{
    if (spectrumCount < 2 || r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;
    juce::Path p;
    p.startNewSubPath (r.getBottomLeft());
    for (int k = 0; k < spectrumCount; ++k)
    {
        // Each band is placed at its logarithmic centre, hence the half step; halfway between 20
        // and 20000 Hz is about 632 Hz.
        const auto f =
            spectrumLowHz * std::pow (spectrumHighHz / spectrumLowHz, ((float) k + 0.5f) / (float) spectrumCount);
        // Bands outside the view are skipped, since frequencyX would pile them up at the edges.
        if (f >= lo && f <= hi)
            p.lineTo (frequencyX (r, f, lo, hi), r.getBottom() - r.getHeight() * spectrum[(size_t) k]);
    }
    p.lineTo (r.getBottomRight());
    p.closeSubPath();
    g.setColour (textColour().withMultipliedAlpha (0.07f));
    g.fillPath (p);
}

void MasteringCharacterVisual::drawHandle (juce::Graphics& g, int handle, const juce::String& label) const
{
    const auto c = handlePosition (handle);
    const auto accent = accentColour();
    const auto highlighted = handle == activeHandle || handle == hoverHandle;
    if (highlighted)
    {
        g.setColour (accent.withMultipliedAlpha (0.12f));
        g.fillEllipse (juce::Rectangle<float> (24, 24).withCentre (c));
    }
    const auto r = label.isEmpty() ? 5.0f : 7.0f;
    const auto disc = juce::Rectangle<float> (2 * r, 2 * r).withCentre (c);
    // Filling with the background first hides the curve behind the ring and label.
    g.setColour (backgroundColour());
    g.fillEllipse (disc);
    g.setColour (accent.withMultipliedAlpha (highlighted ? 1.0f : 0.75f));
    g.drawEllipse (disc, 1.7f);
    if (label.isNotEmpty())
    {
        g.setColour (accent);
        text (g, label, { c.x - 6, c.y - 7, 12, 14 }, juce::Justification::centred);
    }
}

void MasteringCharacterVisual::strokeWithGlow (juce::Graphics& g, const juce::Path& p, juce::Colour c, float width)
{
    // The wide faint stroke goes first so that the sharp line lies on top of it.
    g.setColour (c.withMultipliedAlpha (0.13f));
    g.strokePath (p, juce::PathStrokeType (width + 4.0f));
    g.setColour (c);
    g.strokePath (p, juce::PathStrokeType (width));
}

void MasteringCharacterVisual::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    g.fillAll (backgroundColour());
    const auto l = layout();
    if (l.main.getWidth() < 2.0f || l.main.getHeight() < 2.0f)
        return;

    // The low-end and colour views set no font of their own and draw their labels in this one.
    g.setFont (10.0f);
    g.setColour (textColour().withMultipliedAlpha (0.65f));
    text (g, titles[mode], { 14, 8, 0.55f * width, 20 }, juce::Justification::centredLeft);
    // Bypass takes precedence over LIVE in the caption, because the curves then show settings that
    // are not being applied.
    const auto off = state.globalBypassed || ! state.enabled[(size_t) moduleOfMode()];
    g.setColour (accentColour().withMultipliedAlpha (0.8f));
    text (g, off ? "BYPASSED - SETTINGS PREVIEW" : (live ? "LIVE" : "RESPONSE PREVIEW"),
          { 0.55f * width, 8, 0.45f * width - 14, 20 }, juce::Justification::centredRight);

    if (mode == 0)
        ResonanceControlView::paint (*this, g, l);
    else if (mode == 1)
        LowEndShapeView::paint (*this, g, l);
    else
        HarmonicColorView::paint (*this, g, l);

    // Drawn after the view so that it covers the graph. A held handle takes precedence over a
    // hovered one.
    const auto shown = activeHandle != 0 ? activeHandle : hoverHandle;
    if (shown == 0)
        return;
    const auto h = handlePosition (shown);
    const auto bw = std::min (width - 10, 170.0f);
    // Keeps the bubble 5 px inside the edges: at width 600 a handle at x 590 asks for 505 and gets
    // 425, so the right end is at 595.
    const auto x = std::min (std::max (h.x - bw / 2, 5.0f), std::max (width - bw - 5, 5.0f));
    const juce::Rectangle<float> bubble (x, std::max (h.y - 34, 5.0f), bw, 21);
    g.setColour (backgroundColour().withAlpha (0.96f));
    g.fillRoundedRectangle (bubble, 3.0f);
    g.setColour (accentColour().withMultipliedAlpha (0.25f));
    g.drawRoundedRectangle (bubble, 3.0f, 1.0f);
    g.setColour (textColour());
    text (g, bubbleText (state, shown), bubble, juce::Justification::centred);
}

} // namespace kalvo::mastering
