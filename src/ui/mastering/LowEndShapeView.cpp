/*
 * Draws and edits the bass settings as handles 5 to 8: weight over the spectrum, punch and sustain
 * as the two ends of a line, and harmonics on a footer slider. The small mapping functions at the
 * top turn decibels into pixels for both handlePosition and paint, and drag holds their inverses,
 * so a changed scale must be changed in both directions. State, meter histories and sample rate
 * come from the MasteringCharacterVisual passed in, which sanitises the state after each drag.
 */
#include "ui/mastering/LowEndShapeView.h"

#include "ui/mastering/VisualDrawing.h"

#include <cmath>

namespace kalvo::mastering
{

namespace vd = visualDrawing;

namespace
{
using Layout = MasteringCharacterVisual::Layout;

// The plot runs from -9 dB at the bottom to +9 dB at the top, with 0 dB halfway. Nothing is
// clamped here, so callers limit values that could leave the plot.
float yOf (const Layout& l, float db) { return l.main.getBottom() - (db + 9.0f) * l.main.getHeight() / 18.0f; }

// The transient plot takes the upper 52% of the secondary area; paint uses what lies below for the
// harmonic curve.
float transientHeight (const Layout& l) { return std::max (0.52f * l.secondary.getHeight(), 0.0f); }

// Spans -4 to +4 dB and clamps to it, so +3 dB sits at 7/8 of the height.
float tOf (const Layout& l, float db)
{
    const auto th = transientHeight (l);
    return l.secondary.getY() + th - (juce::jlimit (-4.0f, 4.0f, db) + 4.0f) * th / 8.0f;
}

juce::Rectangle<float> sliderTrack (const Layout& l)
{
    const auto& f = l.footer;
    const auto sl = std::min ({ f.getWidth(), 0.32f * f.getWidth(), 130.0f });
    return { f.getRight() - sl + 6, f.getY() + 9, std::max (sl - 12, 0.0f), std::max (f.getHeight() - 18, 0.0f) };
}

// Tells how far the signal is in an attack: 0 when the fast level is at or below the slow one, 1
// when it is about half as much again. Fast 0.15 against slow 0.1 gives 2 * 0.05 / 0.101, or 0.99.
// The 0.001 avoids a division by zero in silence.
float transientPosition (const MasteringCharacterVisual& v)
{
    // The newest entry lies one before the write index; adding 159 instead of subtracting 1 keeps
    // the remainder positive when that index is 0.
    const auto n = (size_t) ((v.bassHistoryWrite + 159) % 160);
    const auto a = v.bassFastHistory[n], b = v.bassSlowHistory[n];
    return juce::jlimit (0.0f, 1.0f, 2.0f * (a - b) / (b + 0.001f));
}
} // namespace

juce::Point<float> LowEndShapeView::handlePosition (const MasteringCharacterVisual& v, const Layout& l, int handle)
{
    const auto& s = v.state;
    const auto& m = l.main;
    switch (handle)
    {
        case 5:
            // The axis covers 20 to 2000 Hz, a ratio of 100, so this fixes the handle at 55 Hz.
            // Its height shows the weight setting itself, not the shelf's response there.
            return { m.getX() + m.getWidth() * std::log (2.75f) / std::log (100.0f),
                     yOf (l, juce::jlimit (-9.0f, 9.0f, s.bassWeightDb)) };
        // Punch and sustain are drawn at 3 dB per unit, so a punch of 1 sits at +3 dB.
        case 6: return { l.secondary.getRight(), tOf (l, 3.0f * s.bassPunch) };
        case 7: return { l.secondary.getX(), tOf (l, 3.0f * s.bassSustain) };
        case 8:
        {
            const auto t = sliderTrack (l);
            return { t.getX() + t.getWidth() * s.bassHarmonics, t.getCentreY() };
        }
        default: return {};
    }
}

void LowEndShapeView::drag (MasteringCharacterVisual& v, const Layout& l, int handle, juce::Point<float> p)
{
    auto& s = v.state;
    const auto th = transientHeight (l);
    const auto tb = l.secondary.getY() + th;
    // The pointer's height in the transient plot, from 0 at the bottom to 1 at the top. Handles 6
    // and 7 undo tOf and the factor of 3 with it: the middle gives 0 and the top 4/3.
    const auto transient = juce::jlimit (0.0f, 1.0f, vd::safeRatio (tb - p.y, th));
    switch (handle)
    {
        case 5:
            // The inverse of yOf: three quarters of the way up gives 18 * 0.75 - 9, or 4.5 dB.
            s.bassWeightDb =
                18.0f * juce::jlimit (0.0f, 1.0f, vd::safeRatio (l.main.getBottom() - p.y, l.main.getHeight())) - 9.0f;
            break;
        case 6: s.bassPunch = (8.0f * transient - 4.0f) / 3.0f; break;
        case 7: s.bassSustain = (8.0f * transient - 4.0f) / 3.0f; break;
        case 8:
        {
            const auto t = sliderTrack (l);
            s.bassHarmonics = vd::safeRatio (p.x - t.getX(), t.getWidth());
            break;
        }
        default: break;
    }
}

void LowEndShapeView::reset (MasteringState& s, int handle)
{
    // Zero puts the weight handle and the transient line on 0 dB and makes the harmonic curve a
    // straight diagonal.
    switch (handle)
    {
        case 5: s.bassWeightDb = 0.0f; break;
        case 6: s.bassPunch = 0.0f; break;
        case 7: s.bassSustain = 0.0f; break;
        case 8: s.bassHarmonics = 0.0f; break;
        default: break;
    }
}

void LowEndShapeView::paint (const MasteringCharacterVisual& v, juce::Graphics& g, const Layout& l)
{
    const auto& s = v.state;
    const auto text = v.textColour(), accent = v.accentColour();
    const auto k = accent.interpolatedWith (text, 0.35f);
    const auto& m = l.main;

    // The spectrum, the grid and the curve below must share the range of 20 to 2000 Hz, or they
    // would not line up.
    v.drawSpectrumArea (g, m, 20.0f, 2000.0f);
    v.drawFrequencyGrid (g, m, 20.0f, 2000.0f, -9.0f, 9.0f);

    BiquadCoefficients shelf;
    // The corner is kept below half the sample rate; at 48000 Hz the limit is 21600, so 110 Hz
    // stands.
    makeShelf (shelf, v.sampleRate, std::min (110.0, 0.45 * v.sampleRate), s.bassWeightDb, false);
    juce::Path curve, area;
    // Starting and ending on the 0 dB line makes the fill show the boost or cut between that line
    // and the curve.
    area.startNewSubPath (m.getX(), yOf (l, 0.0f));
    for (int i = 0; i <= 300; ++i)
    {
        const auto px = m.getX() + (float) i * m.getWidth() / 300.0f;
        // Equal steps in x are equal frequency ratios, so point 150 is at 200 Hz.
        const auto f = 20.0 * std::pow (100.0, (double) i / 300.0);
        // The floor of 1e-8 keeps the logarithm finite at a zero response.
        const auto level =
            20.0 * std::log10 (std::max (std::abs (vd::response (shelf, vd::angleOf (f, v.sampleRate))), 1e-8));
        const juce::Point<float> pt (px,
                                     yOf (l, juce::jlimit (-9.0f, 9.0f, std::isfinite (level) ? (float) level : 0.0f)));
        if (i == 0)
            curve.startNewSubPath (pt);
        else
            curve.lineTo (pt);
        area.lineTo (pt);
    }
    area.lineTo (m.getRight(), yOf (l, 0.0f));
    area.closeSubPath();
    g.setColour (accent.withMultipliedAlpha (0.09f));
    g.fillPath (area);
    MasteringCharacterVisual::strokeWithGlow (g, curve, accent, 2.0f);
    v.drawHandle (g, 5, "W");

    const auto& sr = l.secondary;
    const auto th = transientHeight (l);
    const auto tb = sr.getY() + th;
    if (sr.getWidth() > 0.0f && th > 0.0f)
    {
        g.setColour (text.withMultipliedAlpha (0.55f));
        MasteringCharacterVisual::text (g, "TRANSIENT GAIN", { sr.getX(), sr.getY() - 20, sr.getWidth(), 16 },
                                        juce::Justification::centredLeft);
        for (float db : { -3.0f, 0.0f, 3.0f })
        {
            g.setColour (text.withMultipliedAlpha (0.1f));
            vd::horizontalLine (g, tOf (l, db), sr.getX(), sr.getRight());
            g.setColour (text.withMultipliedAlpha (0.4f));
            MasteringCharacterVisual::text (g, vd::general (db), { sr.getX() - 25, tOf (l, db) - 7, 21, 14 },
                                            juce::Justification::centredRight);
        }
        juce::Path line;
        // The ends match handles 7 and 6: sustain on the left, punch on the right.
        line.startNewSubPath (sr.getX(), tOf (l, 3.0f * s.bassSustain));
        line.lineTo (sr.getRight(), tOf (l, 3.0f * s.bassPunch));
        MasteringCharacterVisual::strokeWithGlow (g, line, k, 2.0f);
        v.drawHandle (g, 6, "P");
        v.drawHandle (g, 7, "S");
        g.setColour (text.withMultipliedAlpha (0.45f));
        MasteringCharacterVisual::text (g, "Sustain", { sr.getX() - 9, tb + 4, sr.getWidth() + 18, 14 },
                                        juce::Justification::centredLeft);
        MasteringCharacterVisual::text (g, "Attack", { sr.getX(), tb + 4, sr.getWidth() + 9, 14 },
                                        juce::Justification::centredRight);
        // The dot needs at least one meter reading, live analysis and a module that is not
        // bypassed.
        if (v.bassHistoryCount > 0 && v.live && ! s.globalBypassed && s.enabled[bassModule])
        {
            const auto T = transientPosition (v);
            g.setColour (text);
            // Blending the two settings by T keeps the dot on the line: sustain -1, punch 1 and T
            // 0.5 put it at 0 dB in the middle.
            g.fillEllipse (juce::Rectangle<float> (6, 6).withCentre (
                { sr.getX() + sr.getWidth() * T, tOf (l, 3.0f * ((1.0f - T) * s.bassSustain + T * s.bassPunch)) }));
        }
    }

    // The 38 px hold the Sustain and Attack row and then this plot's title, which starts 16 px
    // above hy.
    const auto hy = tb + 38.0f;
    const auto hh = std::max (sr.getBottom() - hy, 0.0f);
    if (hh > 16.0f)
    {
        g.setColour (text.withMultipliedAlpha (0.5f));
        MasteringCharacterVisual::text (g, "LOW-BAND HARMONIC CURVE", { sr.getX(), hy - 16, sr.getWidth(), 14 },
                                        juce::Justification::centredLeft);
        g.setColour (text.withMultipliedAlpha (0.13f));
        vd::dashedLine (g, { sr.getX(), hy + hh }, { sr.getRight(), hy }, 3.0f, 4.0f, 1.0f);
        juce::Path harmonic;
        for (int i = 0; i <= 120; ++i)
        {
            const auto u = (float) i / 60.0f - 1.0f;
            // The slope at zero stays 1 whatever the amount. At full harmonics an input of 1 comes
            // out near 0.33, well under the dashed diagonal.
            const auto out = u + s.bassHarmonics * (std::tanh (3.0f * u) / 3.0f - u);
            const juce::Point<float> pt (sr.getX() + sr.getWidth() / 2 + sr.getWidth() * u / 2,
                                         hy + hh / 2 - out * hh / 2);
            if (i == 0)
                harmonic.startNewSubPath (pt);
            else
                harmonic.lineTo (pt);
        }
        MasteringCharacterVisual::strokeWithGlow (g, harmonic, k, 1.4f);
    }

    const auto track = sliderTrack (l);
    g.setColour (text.withMultipliedAlpha (0.12f));
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (accent);
    g.fillRoundedRectangle (track.withWidth (std::max (track.getWidth() * s.bassHarmonics, 0.0f)), 2.0f);
    v.drawHandle (g, 8, {});
    const auto& f = l.footer;
    g.setColour (text.withMultipliedAlpha (0.6f));
    // Must equal the width reserved in sliderTrack, or the text would run under the slider.
    const auto sl = std::min ({ f.getWidth(), 0.32f * f.getWidth(), 130.0f });
    MasteringCharacterVisual::text (g,
                                    "Weight " + juce::String (s.bassWeightDb > 0.0f ? "+" : "")
                                        + vd::fixed (s.bassWeightDb, 1) + " dB   |   Harmonics "
                                        + vd::general (s.bassHarmonics * 100.0) + "%",
                                    f.withWidth (f.getWidth() - sl), juce::Justification::centredLeft);
}

} // namespace kalvo::mastering
