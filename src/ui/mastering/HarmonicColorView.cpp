/*
 * Draws and edits the drive, mix and clip settings as handles 9, 10 and 11. One function,
 * transfer, gives both the drawn curve and the height of handle 9, so the handle rides on the
 * line. handlePosition turns state into pixels and drag turns pixels back into state, so their
 * scales have to match each other and those in paint. The functions hold no state: all of it lives
 * in the MasteringCharacterVisual passed in, whose mouseDrag sanitises the result of drag.
 */
#include "ui/mastering/HarmonicColorView.h"

#include "ui/mastering/VisualDrawing.h"

#include <cmath>

namespace kalvo::mastering
{

namespace vd = visualDrawing;

namespace
{
using Layout = MasteringCharacterVisual::Layout;

// Blends the input with tanh (a * u) / a. Dividing by a keeps the slope at zero equal to 1, so
// more drive bends the curve earlier without lifting small signals. At drive 0 dB and mix 1, an
// input of 0.8 gives about 0.664.
float transfer (const MasteringState& s, float u)
{
    const auto a = std::pow (10.0f, s.colorDriveDb / 20.0f);
    auto y = u + s.colorMix * (std::tanh (a * u) / a - u);
    if (s.clipEnabled)
    {
        // Gain, clamp and the inverse gain together put a ceiling at 1 / b. A clip drive of 6 dB
        // makes b about 1.995, so the 0.664 above is held at about 0.501.
        const auto b = std::pow (10.0f, s.clipDriveDb / 20.0f);
        y = juce::jlimit (-1.0f, 1.0f, b * y) / b;
    }
    return y;
}

// Handle placement, dragging and painting share this rectangle. A 400 px footer reserves 136 px at
// its right end and yields a 124 px track after the 6 px insets; from about 441 px on, the reserve
// stays at 150.
juce::Rectangle<float> sliderTrack (const Layout& l)
{
    const auto& f = l.footer;
    const auto sl = std::min ({ f.getWidth(), 0.34f * f.getWidth(), 150.0f });
    return { f.getRight() - sl + 6, f.getY() + 9, std::max (sl - 12, 0.0f), std::max (f.getHeight() - 18, 0.0f) };
}
} // namespace

juce::Point<float> HarmonicColorView::handlePosition (const MasteringCharacterVisual& v, const Layout& l, int handle)
{
    const auto& s = v.state;
    const auto& m = l.main;
    switch (handle)
    {
        case 9:
            // 0.32 of the width from the centre is where the plot's scale of -1.25 to 1.25 puts an
            // input of 0.8, the value passed to transfer.
            return { m.getCentreX() + 0.32f * m.getWidth(),
                     m.getCentreY() - transfer (s, 0.8f) * m.getHeight() / 2.5f };
        case 10:
        {
            const auto t = sliderTrack (l);
            return { t.getX() + t.getWidth() * s.colorMix, t.getCentreY() };
        }
        case 11:
            // The height is that of the ceiling 1 / b on the same scale; the horizontal place is
            // fixed.
            return { m.getX() + 0.15f * m.getWidth(),
                     m.getCentreY() - m.getHeight() / (2.5f * std::pow (10.0f, s.clipDriveDb / 20.0f)) };
        default: return {};
    }
}

void HarmonicColorView::drag (MasteringCharacterVisual& v, const Layout& l, int handle, juce::Point<float> p)
{
    auto& s = v.state;
    switch (handle)
    {
        // Works from the value at the press, at 0.12 dB per pixel, since the handle's height also
        // depends on mix and clip and at mix 0 does not follow drive at all. Dragging 50 px down
        // adds 6 dB.
        case 9: s.colorDriveDb = v.dragStartState.colorDriveDb + (p.y - v.mouseDownPosition.y) * 0.12f; break;
        case 10:
        {
            const auto t = sliderTrack (l);
            s.colorMix = vd::safeRatio (p.x - t.getX(), t.getWidth());
            break;
        }
        case 11:
        {
            // Inverts the height of handle 11 to get the ceiling. The lower limit keeps the
            // logarithm finite, also for a pointer below the centre, and caps the drive near 24
            // dB; a ceiling of 0.5 gives about 6 dB.
            const auto t =
                juce::jlimit (0.0631f, 1.0f, vd::safeRatio ((l.main.getCentreY() - p.y) * 2.5f, l.main.getHeight()));
            s.clipDriveDb = -20.0f * std::log10 (t);
            break;
        }
        default: break;
    }
}

void HarmonicColorView::reset (MasteringState& s, int handle)
{
    const auto d = initDefaultState();
    switch (handle)
    {
        case 9: s.colorDriveDb = d.colorDriveDb; break;
        case 10: s.colorMix = d.colorMix; break;
        // Drive and mix return to the initial state's values, while clip drive goes to 0 dB, which
        // puts the ceiling at 1.
        case 11: s.clipDriveDb = 0.0f; break;
        default: break;
    }
}

void HarmonicColorView::paint (const MasteringCharacterVisual& v, juce::Graphics& g, const Layout& l)
{
    const auto& s = v.state;
    const auto text = v.textColour(), accent = v.accentColour();
    const auto k = accent.interpolatedWith (text, 0.35f);
    const auto& m = l.main;
    // Both axes span -1.25 to 1.25, so an input of 1 lands at 0.9 of the width. A change to this
    // range must also be made in handlePosition and drag.
    const auto px = [&m] (float u) { return m.getCentreX() + (u / 1.25f) * m.getWidth() / 2.0f; };
    const auto py = [&m] (float u) { return m.getCentreY() - (u / 1.25f) * m.getHeight() / 2.0f; };

    for (float gv : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f })
    {
        g.setColour (text.withMultipliedAlpha (std::abs (gv) < 0.01f ? 0.18f : 0.07f));
        vd::verticalLine (g, px (gv), m.getY(), m.getBottom());
        vd::horizontalLine (g, py (gv), m.getX(), m.getRight());
        if (std::abs (gv) == 1.0f)
        {
            g.setColour (text.withMultipliedAlpha (0.4f));
            MasteringCharacterVisual::text (g, vd::fixed (gv, 1), { px (gv) - 18, m.getBottom() + 3, 36, 14 },
                                            juce::Justification::centred);
        }
    }
    g.setColour (text.withMultipliedAlpha (0.16f));
    // With equal ranges on both axes this diagonal marks output equal to input.
    vd::dashedLine (g, m.getBottomLeft(), m.getTopRight(), 4.0f, 4.0f, 1.0f);

    juce::Path curve;
    for (int i = 0; i <= 300; ++i)
    {
        // 301 points run from -1.25 to 1.25, and point 150 falls on 0.
        const auto u = (float) i * 2.5f / 300.0f - 1.25f;
        const juce::Point<float> pt (px (u), py (transfer (s, u)));
        if (i == 0)
            curve.startNewSubPath (pt);
        else
            curve.lineTo (pt);
    }
    MasteringCharacterVisual::strokeWithGlow (g, curve, accent, 2.0f);
    g.setColour (text.withMultipliedAlpha (0.55f));
    MasteringCharacterVisual::text (g, "TRANSFER CURVE", { m.getX(), m.getY() - 20, m.getWidth(), 16 },
                                    juce::Justification::centredLeft);
    v.drawHandle (g, 9, "D");

    // The ceiling and its handle appear under the same condition by which handleAt lets handle 11
    // be hit.
    if (s.clipEnabled)
    {
        const auto c = 1.0f / std::pow (10.0f, s.clipDriveDb / 20.0f);
        g.setColour (k.withMultipliedAlpha (0.45f));
        vd::dashedLine (g, { m.getX(), py (c) }, { m.getRight(), py (c) }, 4.0f, 4.0f, 1.0f);
        vd::dashedLine (g, { m.getX(), py (-c) }, { m.getRight(), py (-c) }, 4.0f, 4.0f, 1.0f);
        v.drawHandle (g, 11, "C");
    }

    const auto& sr = l.secondary;
    if (sr.getWidth() > 0.0f && sr.getHeight() > 0.0f)
    {
        g.setColour (text.withMultipliedAlpha (0.55f));
        MasteringCharacterVisual::text (g, "CHAIN INPUT / OUTPUT", { sr.getX(), sr.getY() - 20, sr.getWidth(), 16 },
                                        juce::Justification::centredLeft);
        g.setColour (text.withMultipliedAlpha (0.08f));
        vd::horizontalLine (g, sr.getCentreY(), sr.getX(), sr.getRight());
        // Spacing the points divides by envelopeCount - 1, so at least two are needed.
        if (v.envelopeCount < 2)
        {
            g.setColour (text.withMultipliedAlpha (0.35f));
            MasteringCharacterVisual::text (g, "Play audio to see the measured envelope", sr,
                                            juce::Justification::centred);
        }
        else
        {
            const auto envelope =
                [&] (const std::array<float, MasteringVisualSnapshot::historyLength>& e, juce::Colour c)
            {
                juce::Path p;
                for (int i = 0; i < v.envelopeCount; ++i)
                {
                    // A non-finite sample would spoil the path, so it is drawn as 0. The magnitude
                    // rises from the bottom edge: 0.5 reaches 40% of the height, and 1.25 or more
                    // the top.
                    const auto value = std::isfinite (e[(size_t) i]) ? e[(size_t) i] : 0.0f;
                    const juce::Point<float> pt (
                        sr.getX() + (float) i * sr.getWidth() / (float) (v.envelopeCount - 1),
                        sr.getBottom() - std::abs (juce::jlimit (-1.25f, 1.25f, value)) * sr.getHeight() / 1.25f);
                    if (i == 0)
                        p.startNewSubPath (pt);
                    else
                        p.lineTo (pt);
                }
                g.setColour (c.withMultipliedAlpha (0.13f));
                g.strokePath (p, juce::PathStrokeType (5.3f));
                g.setColour (c);
                g.strokePath (p, juce::PathStrokeType (1.3f));
            };
            envelope (v.inputEnvelope, text.withMultipliedAlpha (0.25f));
            envelope (v.outputEnvelope, accent.withMultipliedAlpha (0.8f));
        }
        g.setColour (text.withMultipliedAlpha (0.45f));
        MasteringCharacterVisual::text (g, "Whole chain envelope", { sr.getX(), sr.getBottom() + 4, sr.getWidth(), 14 },
                                        juce::Justification::centredLeft);
    }

    const auto track = sliderTrack (l);
    g.setColour (text.withMultipliedAlpha (0.12f));
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (accent);
    g.fillRoundedRectangle (track.withWidth (std::max (track.getWidth() * s.colorMix, 0.0f)), 2.0f);
    v.drawHandle (g, 10, {});
    const auto& f = l.footer;
    // Repeats the width reserved in sliderTrack so that the text ends before the slider; the two
    // formulas have to change together.
    const auto sl = std::min ({ f.getWidth(), 0.34f * f.getWidth(), 150.0f });
    g.setColour (text.withMultipliedAlpha (0.6f));
    MasteringCharacterVisual::text (
        g,
        "Drive " + vd::fixed (s.colorDriveDb, 1) + " dB   |   Mix " + vd::general (s.colorMix * 100.0) + "%"
            + (s.clipEnabled ? "   |   Clip " + vd::fixed (s.clipDriveDb, 1) + " dB" : juce::String()),
        f.withWidth (f.getWidth() - sl), juce::Justification::centredLeft);
}

} // namespace kalvo::mastering
