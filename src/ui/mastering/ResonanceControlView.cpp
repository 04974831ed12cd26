/*
 * Maps the Clean module's settings to two plots and back: a frequency plot with the range, cut
 * limit and eight bands, and a second plot of cut against prominence. handlePosition and paint
 * turn state into pixels, while drag undoes the same mappings, so an axis change must be made in
 * both directions. The response curve is drawn only while measured band cuts are available.
 */
#include "ui/mastering/ResonanceControlView.h"

#include "ui/mastering/VisualDrawing.h"

#include <cmath>
#include <complex>

namespace kalvo::mastering
{

namespace vd = visualDrawing;

namespace
{
using Layout = MasteringCharacterVisual::Layout;

// Upper end of the frequency axis, just below half the sample rate: 44.1 kHz gives 20000 Hz, 32
// kHz gives 15680 Hz.
float fmaxOf (const MasteringCharacterVisual& v) { return (float) std::min (0.49 * v.sampleRate, 20000.0); }

float xOf (const MasteringCharacterVisual& v, const Layout& l, float f)
{
    return MasteringCharacterVisual::frequencyX (l.main, f, 20.0f, fmaxOf (v));
}

// The main plot covers 15 dB, from -12 at the bottom to +3 at the top, so 0 dB lies at 80 % of its
// height. Callers clamp db; this does not.
float yOf (const Layout& l, float db) { return l.main.getBottom() - (db + 12.0f) * l.main.getHeight() / 15.0f; }

float gOf (const Layout& l, float db)
{
    return l.secondary.getBottom() - (juce::jlimit (-12.0f, 0.0f, db) + 12.0f) * l.secondary.getHeight() / 12.0f;
}

// Spaces the eight bands by equal ratios between the range edges: 100 Hz to 12800 Hz is a ratio of
// 128, so each band is twice the one before.
float bandFrequency (const MasteringState& s, int i)
{
    return s.cleanLowHz * std::pow (s.cleanHighHz / s.cleanLowHz, (float) i / 7.0f);
}

// Cuts count as measured only when the data is live, has the expected band count and the module is
// neither bypassed nor off.
bool measuring (const MasteringCharacterVisual& v)
{
    return v.liveBandCount == numEqBands && v.live && ! v.state.globalBypassed && v.state.enabled[cleanModule];
}
} // namespace

juce::Point<float> ResonanceControlView::handlePosition (const MasteringCharacterVisual& v, const Layout& l, int handle)
{
    const auto& s = v.state;
    switch (handle)
    {
        case 1: return { xOf (v, l, s.cleanLowHz), yOf (l, 0.0f) };
        case 2: return { xOf (v, l, s.cleanHighHz), yOf (l, 0.0f) };
        case 3:
            // The middle of a logarithmic range is the geometric mean: 100 and 10000 Hz give 1000
            // Hz.
            return { xOf (v, l, std::sqrt (s.cleanLowHz * s.cleanHighHz)),
                     yOf (l, juce::jlimit (-12.0f, 3.0f, -s.cleanMaxCutDb)) };
        case 4:
            // The handle sits on the painted law, 12 * amount dB past its 5 dB threshold, where
            // the cut is 12 * amount * amount unless the limit is lower. Amount 0.5 puts it at 11
            // dB prominence and 3 dB cut.
            return { l.secondary.getX() + (12.0f * s.cleanAmount + 5.0f) * l.secondary.getWidth() / 30.0f,
                     gOf (l, -std::min (12.0f * s.cleanAmount * s.cleanAmount, s.cleanMaxCutDb)) };
        default: return {};
    }
}

void ResonanceControlView::drag (MasteringCharacterVisual& v, const Layout& l, int handle, juce::Point<float> p)
{
    auto& s = v.state;
    const auto fmax = fmaxOf (v);
    const auto f =
        20.0f
        * std::pow (fmax / 20.0f, juce::jlimit (0.0f, 1.0f, vd::safeRatio (p.x - l.main.getX(), l.main.getWidth())));
    switch (handle)
    {
        // The edges stay a ratio of 1.25 apart, so they cannot cross: with the high edge at 1000
        // Hz the low one stops at 800 Hz.
        case 1: s.cleanLowHz = std::min (f, s.cleanHighHz / 1.25f); break;
        case 2: s.cleanHighHz = std::max (f, s.cleanLowHz * 1.25f); break;
        case 3:
        {
            const auto t = juce::jlimit (0.0f, 1.0f, vd::safeRatio (l.main.getBottom() - p.y, l.main.getHeight()));
            // Inverse of yOf with the sign turned: the bottom gives a 12 dB limit, 80 % of the
            // height gives 0, and above that the value is negative until it is sanitised.
            s.cleanMaxCutDb = 12.0f - 15.0f * t;
            break;
        }
        case 4:
            // Inverse of handle 4's x, not clamped here: the left edge gives about -0.42, the
            // right edge about 2.08.
            s.cleanAmount = (vd::safeRatio (p.x - l.secondary.getX(), l.secondary.getWidth()) * 30.0f - 5.0f) / 12.0f;
            break;
        default: break;
    }
}

void ResonanceControlView::reset (MasteringState& s, int handle)
{
    const auto d = initDefaultState();
    switch (handle)
    {
        case 1: s.cleanLowHz = d.cleanLowHz; break;
        case 2: s.cleanHighHz = d.cleanHighHz; break;
        case 3: s.cleanMaxCutDb = d.cleanMaxCutDb; break;
        case 4: s.cleanAmount = d.cleanAmount; break;
        default: break;
    }
}

void ResonanceControlView::paint (const MasteringCharacterVisual& v, juce::Graphics& g, const Layout& l)
{
    const auto& s = v.state;
    const auto text = v.textColour(), accent = v.accentColour();
    const auto fmax = fmaxOf (v);
    const auto r = l.main;
    const auto on = measuring (v);

    v.drawSpectrumArea (g, r, 20.0f, fmax);
    v.drawFrequencyGrid (g, r, 20.0f, fmax, -12.0f, 3.0f);

    const auto xl = xOf (v, l, s.cleanLowHz), xh = xOf (v, l, s.cleanHighHz);
    const auto y0 = yOf (l, 0.0f), yc = yOf (l, juce::jlimit (-12.0f, 3.0f, -s.cleanMaxCutDb));
    g.setColour (accent.withMultipliedAlpha (0.06f));
    g.fillRect (juce::Rectangle<float> (xl, y0, std::max (xh - xl, 0.0f), std::max (yc - y0, 1.0f)));
    g.setColour (accent.withMultipliedAlpha (0.3f));
    vd::verticalLine (g, xl, r.getY(), r.getBottom());
    vd::verticalLine (g, xh, r.getY(), r.getBottom());
    vd::dashedLine (g, { xl, yc }, { xh, yc }, 3.0f, 4.0f, 1.0f);

    std::array<BiquadCoefficients, 8> bands;
    std::array<float, 8> cuts {};
    for (int i = 0; i < 8; ++i)
    {
        const auto f = bandFrequency (s, i);
        makeBandPass (bands[(size_t) i], v.sampleRate, juce::jlimit (10.0, 0.45 * v.sampleRate, (double) f), 3.0);
        // Without measurements the markers rest on the 0 dB line.
        cuts[(size_t) i] = on ? v.liveBandCutDb[(size_t) i] : 0.0f;
        const auto x = xOf (v, l, f);
        const auto y = yOf (l, juce::jlimit (-12.0f, 3.0f, cuts[(size_t) i]));
        g.setColour (accent.withMultipliedAlpha (0.24f));
        g.fillRect (juce::Rectangle<float> (x - 1.5f, y0, 3.0f, std::max (y - y0, 1.0f)));
        g.setColour (accent.withMultipliedAlpha (on ? 0.9f : 0.35f));
        g.fillEllipse (juce::Rectangle<float> (5, 5).withCentre ({ x, y }));
    }

    if (on)
    {
        juce::Path response;
        for (int n = 0; n <= 400; ++n)
        {
            const auto x = r.getX() + (float) n * r.getWidth() / 400.0f;
            const auto f = 20.0 * std::pow (fmax / 20.0, (double) n / 400.0);
            // Each band adds its band pass, scaled by gain - 1, to a direct path of 1. A -6 dB cut
            // has a gain of about 0.5, so it takes away half the level where its band pass is 1; a
            // cut of 0 dB adds nothing.
            std::complex<double> h (1.0, 0.0);
            for (size_t i = 0; i < 8; ++i)
                h += (std::pow (10.0, cuts[i] / 20.0) - 1.0) * vd::response (bands[i], vd::angleOf (f, v.sampleRate));
            // The floor keeps the logarithm off zero; a NaN from response passes through it and is
            // drawn as 0 dB.
            const auto level = (float) (20.0 * std::log10 (std::max (std::abs (h), 1e-8)));
            const juce::Point<float> pt (x, yOf (l, juce::jlimit (-12.0f, 3.0f, std::isfinite (level) ? level : 0.0f)));
            if (n == 0)
                response.startNewSubPath (pt);
            else
                response.lineTo (pt);
        }
        MasteringCharacterVisual::strokeWithGlow (g, response, accent, 2.0f);
    }

    v.drawHandle (g, 1, "L");
    v.drawHandle (g, 2, "H");
    v.drawHandle (g, 3, {});

    const auto sr = l.secondary;
    if (sr.getWidth() > 0.0f && sr.getHeight() > 0.0f)
    {
        g.setColour (text.withMultipliedAlpha (0.55f));
        MasteringCharacterVisual::text (g, "RESONANCE RESPONSE", { sr.getX(), sr.getY() - 20, sr.getWidth(), 16 },
                                        juce::Justification::centredLeft);
        g.setColour (text.withMultipliedAlpha (0.07f));
        for (float db : { 0.0f, -3.0f, -6.0f, -9.0f, -12.0f })
            vd::horizontalLine (g, gOf (l, db), sr.getX(), sr.getRight());
        juce::Path law;
        for (int k = 0; k <= 120; ++k)
        {
            const auto p = 0.25f * (float) k;
            // Nothing is cut up to 5 dB of prominence, then amount dB per dB up to the limit: with
            // amount 0.5 and a 4 dB limit, 11 dB gives 3 dB and 13 dB or more gives 4 dB.
            const auto cut = std::min (std::max (p - 5.0f, 0.0f) * s.cleanAmount, s.cleanMaxCutDb);
            const juce::Point<float> pt (sr.getX() + sr.getWidth() * p / 30.0f, gOf (l, -cut));
            if (k == 0)
                law.startNewSubPath (pt);
            else
                law.lineTo (pt);
        }
        const auto k = accent.interpolatedWith (text, 0.35f);
        g.setColour (k.withMultipliedAlpha (0.13f));
        g.strokePath (law, juce::PathStrokeType (5.5f));
        g.setColour (k);
        g.strokePath (law, juce::PathStrokeType (1.5f));
        v.drawHandle (g, 4, "A");
        g.setColour (text.withMultipliedAlpha (0.45f));
        MasteringCharacterVisual::text (g, "Prominence 0 to 30 dB",
                                        { sr.getX(), sr.getBottom() + 4, sr.getWidth(), 14 },
                                        juce::Justification::centred);
    }

    g.setColour (text.withMultipliedAlpha (0.6f));
    // The module gain is negative while it cuts, so its sign is turned, and a gain above 0 dB
    // reads as no reduction.
    MasteringCharacterVisual::text (g,
                                    "Sensitivity " + vd::general (s.cleanAmount * 100.0) + "%   |   Limit "
                                        + vd::fixed (s.cleanMaxCutDb, 1) + " dB   |   "
                                        + (on ? "Measured bands" : "Range preview") + "   |   Reduction "
                                        + vd::fixed (std::max (-v.meters.moduleGainDb[cleanModule], 0.0f), 1) + " dB",
                                    l.footer, juce::Justification::centredLeft);
}

} // namespace kalvo::mastering
