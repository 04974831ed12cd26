/*
 * Draws the equaliser graph and edits its bands by pointer. Spectra, grid, curves and handles
 * share one mapping from frequency and gain to pixels, and a drag applies its inverse, so a
 * grabbed handle follows the pointer. Edits are written straight into the local state and reported
 * through notify(), with `final` set once a gesture is complete. Band curves come from filters
 * designed anew on each paint from that state, while the mid and side totals also include the
 * dynamic gains from the meters. On wide components a side panel explains the selected band's
 * dynamics.
 */
#include "ui/mastering/MasteringEQVisual.h"

#include "ui/look/KalvoLookAndFeel.h"
#include "ui/mastering/VisualDrawing.h"

#include <cmath>
#include <vector>

namespace kalvo::mastering
{

namespace vd = visualDrawing;

namespace
{
constexpr double freqMarks[] { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

// Each band moves on by a fixed step in hue, and fmod wraps it round the colour circle: band index
// 5 reaches 1.005 and becomes 0.005.
juce::Colour bandColour (int i)
{
    return juce::Colour::fromHSV (std::fmod ((float) i * 0.105f + 0.48f, 1.0f), 0.58f, 0.93f, 1.0f);
}

// These types are designed without a gain, so their handle stays on the 0 dB line and vertical
// drags are ignored.
bool isPass (const EQBand& b) { return b.type == EQBand::highPass || b.type == EQBand::lowPass; }
} // namespace

MasteringEQVisual::MasteringEQVisual() : state (initDefaultState())
{
    setTooltip ("Drag a band to change frequency and gain. Wheel changes Q. Double-click toggles the band.");
}

namespace
{
/** A band's filter and its 0 dB band pass, designed once for many evaluations. */
struct BandFilters
{
    BiquadCoefficients h, p;

    BandFilters (const EQBand& band, double sampleRate)
    {
        switch (band.type)
        {
            case EQBand::highPass: makeHighPass (h, sampleRate, band.frequency, band.q); break;
            case EQBand::lowShelf: makeShelf (h, sampleRate, band.frequency, band.gainDb, false); break;
            case EQBand::bell: makeBell (h, sampleRate, band.frequency, band.gainDb, band.q); break;
            case EQBand::highShelf: makeShelf (h, sampleRate, band.frequency, band.gainDb, true); break;
            case EQBand::lowPass: makeLowPass (h, sampleRate, band.frequency, band.q); break;
            default: break;
        }
        // Designed for every type, since the dynamic part is added through this band pass whatever
        // the main filter is.
        makeBandPass (p, sampleRate, band.frequency, band.q);
    }

    float responseDb (double sampleRate, double frequencyHz, double dynamicGainDb) const
    {
        // Kept just below half the sample rate, because the plot runs to 20 kHz: at 32 kHz,
        // everything above 15968 Hz is evaluated at that frequency.
        const auto w = vd::angleOf (std::min (frequencyHz, 0.499 * sampleRate), sampleRate);
        const auto g = std::pow (10.0, dynamicGainDb / 20.0);
        // The dynamic part is added as a complex signal, not in dB. A dynamic gain of 0 dB gives a
        // factor of 0 and leaves the static response as it is. At the centre of a +6 dB bell,
        // another +6 dB gives 2.0 + 1.0 = 3.0, about 9.5 dB and not 12.
        const auto total = vd::response (h, w) + (g - 1.0) * vd::response (p, w);
        // The floor keeps the logarithm finite where a filter cancels completely; it limits the
        // result to -200 dB.
        return (float) (20.0 * std::log10 (std::max (std::abs (total), 1e-10)));
    }
};
} // namespace

// Designs both filters on every call. Loops over many frequencies should build one BandFilters and
// reuse it, as paint() does.
float MasteringEQVisual::bandResponseDb (const EQBand& band, double sampleRate, double frequencyHz,
                                         double dynamicGainDb)
{
    return BandFilters (band, sampleRate).responseDb (sampleRate, frequencyHz, dynamicGainDb);
}

// Margins are 46 px at the sides and 40 px above and below. From a width of 820 a further 200 px
// are given up for the side panel, which is 170 px wide after a 30 px gap. paint() tests the same
// width, so the two limits must change together.
juce::Rectangle<float> MasteringEQVisual::plotArea() const
{
    const auto b = getLocalBounds().toFloat();
    auto w = std::max (0.0f, b.getWidth() - 92.0f);
    const auto h = std::max (0.0f, b.getHeight() - 80.0f);
    if (getWidth() >= 820)
        w -= std::min (w, 200.0f);
    return { b.getX() + 46.0f, b.getY() + 40.0f, w, h };
}

// Three decades from 20 Hz: 200 Hz lies a third of the way across. There is no clamping, so values
// outside the range land outside the plot, and hz must be above zero.
float MasteringEQVisual::xOf (double hz, juce::Rectangle<float> plot) const noexcept
{
    return plot.getX() + (float) (std::log10 (hz / 20.0) / 3.0) * plot.getWidth();
}

// 0 dB is the middle and the height spans 36 dB, so +9 dB lies a quarter of the height above the
// centre and the edges are at +18 and -18.
float MasteringEQVisual::yOf (double db, juce::Rectangle<float> plot) const noexcept
{
    return plot.getY() + plot.getHeight() / 2.0f - (float) (db / 36.0) * plot.getHeight();
}

juce::Point<float> MasteringEQVisual::handlePosition (int band) const
{
    const auto& b = state.eq[(size_t) juce::jlimit (0, numEqBands - 1, band)];
    const auto plot = plotArea();
    return { xOf (b.frequency, plot), yOf (isPass (b) ? 0.0 : b.gainDb, plot) };
}

// Picks the nearest handle less than 24 px away. On a tie the lower band wins. Disabled bands are
// included, so they can still be selected, dragged or switched on.
int MasteringEQVisual::bandHandleAt (juce::Point<float> p) const
{
    int best = -1;
    float bestDistance = 24.0f;
    for (int i = 0; i < numEqBands; ++i)
    {
        const auto d = handlePosition (i).getDistanceFrom (p);
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

bool MasteringEQVisual::bypassed() const noexcept { return state.globalBypassed || ! state.enabled[eqModule]; }

void MasteringEQVisual::notify (bool final)
{
    if (onStateChanged)
        onStateChanged (state, final);
}

void MasteringEQVisual::mouseDown (const juce::MouseEvent& e)
{
    // A press away from the handles stores -1, which makes the following drag and release do
    // nothing, and the previous selection stays.
    dragBand = bandHandleAt (e.position);
    if (dragBand < 0)
        return;
    selectedBand = dragBand;
    if (onBandSelected)
        onBandSelected (selectedBand);
    repaint();
}

void MasteringEQVisual::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0)
        return;
    const auto plot = plotArea();
    auto& band = state.eq[(size_t) dragBand];
    const auto u = juce::jlimit (0.0f, 1.0f, vd::safeRatio (e.position.x - plot.getX(), plot.getWidth()));
    // Taken from the pointer position itself, not from the distance moved, so the handle centre
    // jumps to the pointer on the first drag event. Halfway across gives about 632 Hz; positions
    // outside the plot are held at its edges.
    band.frequency = 20.0f * std::pow (1000.0f, u);
    if (! isPass (band))
        band.gainDb =
            juce::jlimit (-18.0f, 18.0f, vd::safeRatio (plot.getCentreY() - e.position.y, plot.getHeight()) * 36.0f);
    // Dragging a disabled band switches it on, so the change takes part in the total curves.
    band.enabled = true;
    notify (false);
    repaint();
}

void MasteringEQVisual::mouseUp (const juce::MouseEvent&)
{
    // The closing report is sent even if the handle was pressed and not moved.
    if (dragBand >= 0)
        notify (true);
    dragBand = -1;
}

void MasteringEQVisual::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto band = bandHandleAt (e.position);
    if (band < 0)
        return;
    state.eq[(size_t) band].enabled = ! state.eq[(size_t) band].enabled;
    notify (true);
    repaint();
}

void MasteringEQVisual::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto band = bandHandleAt (e.position);
    // Away from any handle the wheel keeps acting on the band already selected.
    if (band >= 0)
        selectedBand = band;
    auto& q = state.eq[(size_t) selectedBand].q;
    // Q changes by factors, so a step feels alike at low and high values: a delta of 0.5 doubles
    // it and -0.5 halves it, within 0.1 to 18.
    q = juce::jlimit (0.1f, 18.0f, q * std::pow (2.0f, 2.0f * wheel.deltaY));
    if (onBandSelected)
        onBandSelected (selectedBand);
    notify (true);
    repaint();
}

void MasteringEQVisual::paint (juce::Graphics& g)
{
    const auto plot = plotArea();
    if (plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f)
        return;

    const auto text = vd::text (*this);
    const auto bg = vd::darkBackground (*this);
    const auto off = bypassed();
    const auto width = (float) getWidth(), height = (float) getHeight();
    const auto left = plot.getX(), top = plot.getY(), bottom = plot.getBottom();
    // The filter designs below need a positive, finite rate, so 48000 is used until a snapshot
    // supplies one.
    const auto sampleRate =
        snapshot.sampleRate > 0.0 && std::isfinite (snapshot.sampleRate) ? snapshot.sampleRate : 48000.0;
    const auto sel = (size_t) juce::jlimit (0, numEqBands - 1, selectedBand);

    g.fillAll (bg);
    g.setFont (11.0f);
    g.setColour (text.withAlpha (0.6f));
    g.drawText ("CHAIN SPECTRUM   INPUT / OUTPUT", juce::Rectangle<float> (46, 7, 300, 20),
                juce::Justification::centredLeft, true);
    g.drawText (off ? "EQ BYPASSED - STORED RESPONSE" : "EQ RESPONSE   STEREO / MID / SIDE",
                juce::Rectangle<float> (width - 360, 7, 314, 20), juce::Justification::centredRight, true);

    // Levels from -90 to 0 dB fill the height, so -45 dB reaches halfway. The path starts and ends
    // on the bottom edge, so one closed shape serves for both fill and stroke.
    const auto spectrumPath = [&] (const std::array<float, MasteringVisualSnapshot::numBands>& bins)
    {
        juce::Path p;
        p.startNewSubPath (left, bottom);
        for (int k = 0; k < MasteringVisualSnapshot::numBands; ++k)
            p.lineTo (left + ((float) k + 0.5f) / 128.0f * plot.getWidth(),
                      bottom - plot.getHeight() * juce::jlimit (0.0f, 1.0f, (bins[(size_t) k] + 90.0f) / 90.0f));
        p.lineTo (left + plot.getWidth(), bottom);
        p.closeSubPath();
        return p;
    };
    const auto in = spectrumPath (snapshot.inputSpectrumDb);
    g.setColour (text.withAlpha (0.08f));
    g.fillPath (in);
    g.setColour (text.withAlpha (0.28f));
    g.strokePath (in, juce::PathStrokeType (1.0f));
    const auto out = spectrumPath (snapshot.outputSpectrumDb);
    const juce::Colour teal (0xff65d9c6);
    g.setColour (teal.withAlpha (0.12f));
    g.fillPath (out);
    g.setColour (teal.withAlpha (0.28f));
    g.strokePath (out, juce::PathStrokeType (1.0f));

    for (auto f : freqMarks)
    {
        const auto x = xOf (f, plot);
        g.setColour (text.withAlpha (0.08f));
        vd::verticalLine (g, x, top, bottom);
        g.setColour (text.withAlpha (0.5f));
        g.drawText (f >= 1000 ? juce::String ((int) (f / 1000)) + "k" : juce::String ((int) f),
                    juce::Rectangle<float> (x - 20, bottom + 7, 40, 16), juce::Justification::centred, true);
    }
    for (int db = -18; db <= 18; db += 6)
    {
        const auto y = yOf (db, plot);
        g.setColour (text.withAlpha (db == 0 ? 0.28f : 0.08f));
        vd::horizontalLine (g, y, left, left + plot.getWidth());
        g.setColour (text.withAlpha (0.5f));
        g.drawText ((db > 0 ? "+" : "") + juce::String (db), juce::Rectangle<float> (4, y - 8, 34, 16),
                    juce::Justification::centredRight, true);
    }

    // Curves can go past 18 dB either way and would run over the labels. The clip leaves one pixel
    // around the plot so that lines on its edge are not cut.
    g.saveState();
    g.reduceClipRegion (juce::roundToInt (left) - 1, juce::roundToInt (top) - 1,
                        std::max (0, juce::roundToInt (plot.getWidth()) + 2),
                        std::max (0, juce::roundToInt (plot.getHeight()) + 2));

    for (size_t i = 0; i < (size_t) numEqBands; ++i)
    {
        const auto& band = state.eq[i];
        // Disabled bands are left out, except the selected one, which is drawn faintly so its
        // settings can still be seen.
        if (! band.enabled && i != sel)
            continue;
        juce::Path staticCurve, dynamicCurve;
        const BandFilters filters (band, sampleRate);
        for (int k = 0; k <= 256; ++k)
        {
            const auto f = 20.0 * std::pow (1000.0, k / 256.0);
            const auto x = left + (float) k / 256.0f * plot.getWidth();
            const auto ys = yOf (filters.responseDb (sampleRate, f, 0.0), plot);
            // The second curve shows the band with its whole dynamic range applied, the far end of
            // its movement, not the current gain.
            const auto yd = yOf (filters.responseDb (sampleRate, f, band.dynamicRangeDb), plot);
            if (k == 0)
            {
                staticCurve.startNewSubPath (x, ys);
                dynamicCurve.startNewSubPath (x, yd);
            }
            else
            {
                staticCurve.lineTo (x, ys);
                dynamicCurve.lineTo (x, yd);
            }
        }
        const auto alpha = off || ! band.enabled ? 0.25f : (i == sel ? 0.85f : 0.35f);
        const auto colour = bandColour ((int) i).withAlpha (alpha);
        g.setColour (colour);
        g.strokePath (staticCurve, juce::PathStrokeType (i == sel ? 2.0f : 1.0f));
        // With no dynamic range both curves coincide, so the dashed one is skipped.
        if (std::abs (band.dynamicRangeDb) > 0.000001f)
        {
            juce::Path dashed;
            const float dashes[] { 3.0f, 4.0f };
            juce::PathStrokeType (1.0f).createDashedStroke (dashed, dynamicCurve, dashes, 2);
            g.setColour (colour.withMultipliedAlpha (0.6f));
            g.fillPath (dashed);
        }
    }

    // One design per band, in the order of state.eq, because the loop below pairs them by index.
    // Designing inside that loop would repeat the work at each of its 401 points.
    std::vector<BandFilters> designs;
    for (const auto& band : state.eq)
        designs.emplace_back (band, sampleRate);
    // One total each for mid and side; stereo bands count in both. Bands in series multiply, so
    // their dB values are added: +6 and -2 give +4. Unlike the band curves, this uses the current
    // metered gain.
    for (int channel = EQBand::mid; channel <= EQBand::side; ++channel)
    {
        juce::Path total;
        for (int l = 0; l <= 400; ++l)
        {
            const auto f = 20.0 * std::pow (1000.0, l / 400.0);
            double sum = 0.0;
            for (size_t i = 0; i < (size_t) numEqBands; ++i)
            {
                const auto& band = state.eq[i];
                if (band.enabled && (band.channel == EQBand::stereo || band.channel == channel))
                    sum += designs[i].responseDb (sampleRate, f, meters.eqBandGainDb[i]);
            }
            const auto x = left + (float) l / 400.0f * plot.getWidth();
            if (l == 0)
                total.startNewSubPath (x, yOf (sum, plot));
            else
                total.lineTo (x, yOf (sum, plot));
        }
        const auto mid = channel == EQBand::mid;
        g.setColour (juce::Colour (mid ? 0xffa3efdbu : 0xffc7b9fau).withAlpha (off ? 0.2f : 0.85f));
        g.strokePath (total, juce::PathStrokeType (mid ? 2.2f : 1.4f));
    }
    // The clip is lifted before the handles are drawn, so that discs at the plot edge stay whole.
    g.restoreState();

    for (int i = 0; i < numEqBands; ++i)
    {
        const auto selected = (size_t) i == sel;
        const auto size = selected ? 24.0f : 18.0f;
        const auto c = handlePosition (i);
        g.setColour (bg);
        // A ring of background colour, 2 px wide, sets the disc apart from the curves beneath it.
        g.fillEllipse (juce::Rectangle<float> (size + 4, size + 4).withCentre (c));
        g.setColour (bandColour (i).withAlpha (state.eq[(size_t) i].enabled && ! off ? 1.0f : 0.35f));
        const auto disc = juce::Rectangle<float> (size, size).withCentre (c);
        if (selected)
            g.fillEllipse (disc);
        else
            g.drawEllipse (disc.reduced (0.9f), 1.8f);
        // The number takes the background colour on the filled disc of the selected band and the
        // text colour inside the outlined ones.
        g.setColour (selected ? bg : text);
        g.setFont (11.0f);
        g.drawText (juce::String (i + 1), disc, juce::Justification::centred, false);
    }

    const auto selColour = bandColour ((int) sel);
    if (getWidth() >= 820)
        paintSidePanel (g, plot, text, selColour);

    const auto& b = state.eq[sel];
    g.setColour (KalvoLookAndFeel::correctForContrast (selColour, bg));
    g.setFont (11.0f);
    g.drawText ("BAND " + juce::String ((int) sel + 1) + "    " + vd::general (b.frequency) + " Hz    "
                    + vd::fixed (b.gainDb, 1) + " dB    Q " + vd::fixed (b.q, 2) + "    DYNAMIC "
                    + vd::fixed (meters.eqBandGainDb[sel], 1) + " dB",
                juce::Rectangle<float> (46, height - 20, width - 92, 16), juce::Justification::centredLeft, true);
}

void MasteringEQVisual::paintSidePanel (juce::Graphics& g, juce::Rectangle<float> plot, juce::Colour text,
                                        juce::Colour sel) const
{
    const auto& b = state.eq[(size_t) juce::jlimit (0, numEqBands - 1, selectedBand)];
    const auto off = bypassed();
    const auto left = plot.getX(), top = plot.getY(), bottom = plot.getBottom(), ph = plot.getHeight();
    const auto px = left + plot.getWidth() + 30.0f;
    constexpr float pw = 170.0f;

    g.setColour (text.withAlpha (0.12f));
    g.drawLine (left + plot.getWidth() + 15.0f, top, left + plot.getWidth() + 15.0f, bottom, 1.0f);

    // The upper graph gets 44% of the plot height. Each further part takes at most what remains,
    // so a low plot shrinks parts to zero and never below. At 300 px the two graphs come out 92
    // and 104 px high.
    const auto h1 = std::min (ph, 0.44f * ph);
    const auto t1 = std::min (h1, 20.0f);
    g.setFont (10.0f);
    g.setColour (text.withAlpha (0.65f));
    g.drawText ("DYNAMIC GAIN / INPUT LEVEL", juce::Rectangle<float> (px, top, pw, t1),
                juce::Justification::centredLeft, true);
    const juce::Rectangle<float> g1 (px, top + t1, pw, std::max (0.0f, h1 - t1 - 20.0f));
    g.setColour (text.withAlpha (0.18f));
    g.drawRect (g1, 0.5f);
    g.drawLine (g1.getX(), g1.getCentreY(), g1.getRight(), g1.getCentreY(), 0.5f);

    // Maps input levels from -60 to +12 dB across the panel width, matching the range of the loop
    // below.
    const auto lawX = [px] (double level) { return px + (float) ((level + 60.0) / 72.0) * pw; };
    g.setColour (sel.withAlpha (0.5f));
    g.drawLine (lawX (b.thresholdDb), g1.getY(), lawX (b.thresholdDb), g1.getBottom(), 1.0f);

    juce::Path law;
    for (int m = 0; m <= 100; ++m)
    {
        const auto level = 0.72 * m - 60.0;
        // The gain starts at the threshold and reaches the full range 12 dB above it. With a
        // threshold of -30 and a range of -6, a level of -24 gives -3 dB. A negative range bends
        // the curve downwards, a positive one upwards.
        const auto gain = juce::jlimit (0.0, 1.0, (level - b.thresholdDb) / 12.0) * b.dynamicRangeDb;
        // The vertical scale is 36 dB around the centre line, as in the main plot.
        const juce::Point<float> p (lawX (level), g1.getCentreY() - (float) (gain / 36.0) * g1.getHeight());
        if (m == 0)
            law.startNewSubPath (p);
        else
            law.lineTo (p);
    }
    const auto curve = sel.withAlpha (off ? 0.3f : 0.9f);
    g.setColour (curve);
    g.strokePath (law, juce::PathStrokeType (1.7f));
    g.setFont (10.0f);
    g.setColour (KalvoLookAndFeel::correctForContrast (curve, vd::darkBackground (*this)));
    g.drawText (vd::fixed (b.thresholdDb, 1) + " dB threshold", juce::Rectangle<float> (px, g1.getBottom() + 3, pw, 16),
                juce::Justification::centredLeft, true);

    auto rest = ph - h1;
    const auto gap = std::min (rest, 20.0f);
    rest -= gap;
    const auto titleTop = top + h1 + gap;
    const auto titleHeight = std::min (rest, 20.0f);
    rest -= titleHeight;
    g.setColour (text.withAlpha (0.65f));
    g.drawText ("DETECTOR TIMING / UNIT STEP", juce::Rectangle<float> (px, titleTop, pw, titleHeight),
                juce::Justification::centredLeft, true);
    const juce::Rectangle<float> g2 (px, titleTop + titleHeight, pw, std::max (0.0f, rest - 24.0f));
    g.setColour (text.withAlpha (0.18f));
    g.drawRect (g2, 0.5f);
    g.drawLine (g2.getX(), g2.getCentreY(), g2.getRight(), g2.getCentreY(), 0.5f);

    juce::Path step;
    // Zero times would divide by zero in the exponent, so both are held at 0.001 ms or more.
    const auto attack = std::max (0.001, (double) b.attackMs), release = std::max (0.001, (double) b.releaseMs);
    for (int r = 0; r <= 160; ++r)
    {
        const auto t = r / 160.0 * 2500.0;
        // A step held for 250 ms, the first tenth of the 2.5 s shown, and then released from the
        // level reached. With 100 ms attack and 1000 ms release the curve peaks at 0.92 and is
        // down to 0.34 at 1250 ms. A slow attack therefore never reaches the top.
        const auto v = t <= 250.0 ? 1.0 - std::exp (-t / attack)
                                  : std::exp (-(t - 250.0) / release) * (1.0 - std::exp (-250.0 / attack));
        const juce::Point<float> p (px + (float) r / 160.0f * pw, g2.getBottom() - g2.getHeight() * (float) v);
        if (r == 0)
            step.startNewSubPath (p);
        else
            step.lineTo (p);
    }
    g.setColour (sel.withAlpha (off ? 0.3f : 0.85f));
    g.strokePath (step, juce::PathStrokeType (1.7f));
    g.setColour (KalvoLookAndFeel::correctForContrast (sel.withAlpha (off ? 0.3f : 0.85f), vd::darkBackground (*this)));
    g.drawText (vd::general (b.attackMs) + " ms / " + vd::general (b.releaseMs) + " ms",
                juce::Rectangle<float> (px, g2.getBottom() + 4, pw, 18), juce::Justification::centredLeft, true);
}

} // namespace kalvo::mastering
