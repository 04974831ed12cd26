/*
 * Turns mouse drags into edits of four maximizer values and paints the graphs that show them.
 * geometry() works out the layout from the current bounds on every call, so hit testing and
 * painting share the same coordinates. A press picks one target and runs the drag code at once,
 * each drag writes into state and notifies, and the release sends the final notification. Meters
 * and snapshot are only read here, for the history, the reduction trace and the read-out.
 */
#include "ui/mastering/MasteringMaximizerVisual.h"

#include "ui/mastering/VisualDrawing.h"

#include <cmath>

namespace kalvo::mastering
{

namespace vd = visualDrawing;

namespace
{
const juce::Colour accentA (0xff80e5ca), accentB (0xffefa994);

// Zero, negative and NaN amplitudes all fail the comparison and give the -100 floor, since log10
// has no usable result for them. An amplitude of 0.5 gives about -6 dB, while 0.000001 would be
// -120 and is held at -100.
float levelDb (float amplitude)
{
    return amplitude > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (amplitude)) : -100.0f;
}
} // namespace

MasteringMaximizerVisual::MasteringMaximizerVisual() : state (initDefaultState())
{
    setTooltip ("Drag ceiling, release, gain curve or stereo link to shape the output. Double-click restores Natural.");
}

MasteringMaximizerVisual::Geometry MasteringMaximizerVisual::geometry() const
{
    const auto b = getLocalBounds().toFloat();
    Geometry g {};
    // The 92 and 76 pixels are both margins together, 46 on each side and 38 above and below. The
    // floor at 0 keeps a very small component from getting negative sizes.
    g.contentWidth = std::max (0.0f, b.getWidth() - 92.0f);
    g.contentHeight = std::max (0.0f, b.getHeight() - 76.0f);
    g.left = b.getX() + 46.0f;
    g.top = b.getY() + 38.0f;
    g.bottom = g.top + g.contentHeight;
    g.split = std::min (g.contentWidth, 0.74f * g.contentWidth);
    // Leaves 22 pixels between the history and the right column; a press in that gap picks no
    // target.
    g.historyWidth = std::max (0.0f, g.split - 22.0f);
    g.rightLeft = g.left + g.split;
    g.rightWidth = g.contentWidth - g.split;
    // With a content height of 300 the release graph takes 99 pixels, the gain graph runs from 153
    // to 237 and the link line sits at 292. The limits 0.45 and 0.85 in mouseDown fall at 135 and
    // 255, between these parts, so change both places together.
    g.releaseHeight = std::max (0.0f, g.contentHeight - 0.67f * g.contentHeight);
    g.gainTop = g.top + 0.51f * g.contentHeight;
    g.gainHeight = std::max (0.0f, 0.28f * g.contentHeight);
    g.linkY = g.top + g.contentHeight - 8.0f;
    return g;
}

bool MasteringMaximizerVisual::bypassed() const noexcept
{
    return state.globalBypassed || ! state.enabled[maximizerModule];
}

void MasteringMaximizerVisual::notify (bool final)
{
    // The callback is optional, and calling an empty std::function would throw.
    if (onStateChanged)
        onStateChanged (state, final);
}

void MasteringMaximizerVisual::mouseDown (const juce::MouseEvent& e)
{
    const auto g = geometry();
    const auto p = e.position;
    dragTarget = 0;
    // Has to match yOf in paint(), or the grab zone drifts away from the drawn line. The axis
    // spans 60 dB from -48 to 12, so a ceiling of -1 dB lies 47/60, about 0.78, of the way up.
    const auto ceilingY = g.bottom - juce::jlimit (0.0f, 1.0f, (state.ceilingDb + 48.0f) / 60.0f) * g.contentHeight;
    if (p.x >= g.left && p.x < g.left + g.historyWidth && p.y >= g.top && p.y < g.bottom
        && std::abs (p.y - ceilingY) < 14.0f)
        dragTarget = 1;
    else if (p.x >= g.rightLeft && p.x < g.rightLeft + g.rightWidth && p.y >= g.top && p.y < g.bottom)
    {
        // The division is sound because the test above needs p.y to lie between top and bottom,
        // which no point does when the content height is 0.
        const auto v = (p.y - g.top) / g.contentHeight;
        dragTarget = v < 0.45f ? 2 : (v < 0.85f ? 3 : 4);
    }
    // A press alone already edits: the value jumps to the pointer without waiting for a movement.
    mouseDrag (e);
}

void MasteringMaximizerVisual::mouseDrag (const juce::MouseEvent& e)
{
    const auto g = geometry();
    const auto p = e.position;
    // The pointer may leave the column while the button is held, so each case limits its own
    // result.
    const auto across = vd::safeRatio (p.x - g.rightLeft, g.rightWidth);
    switch (dragTarget)
    {
        case 1:
            // Inverse of the ceiling mapping in mouseDown. Three quarters of the way up gives 0.75
            // * 60 - 48 = -3 dB, and everything above the 0 dB line is held at 0.
            state.ceilingDb =
                juce::jlimit (-12.0f, 0.0f, vd::safeRatio (g.bottom - p.y, g.contentHeight) * 60.0f - 48.0f);
            break;
        // Linear over the same 2000 ms axis that paint() uses, so the marker stays under the
        // pointer; 0.075 of the width gives 150 ms.
        case 2: state.maximizerReleaseMs = juce::jlimit (10.0f, 2000.0f, across * 2000.0f); break;
        case 3:
        {
            // Finds the drive that moves the sloping part of the curve under the pointer. Halfway
            // across is an input of -12 dB and a quarter of the way down is an output of 0 dB, so
            // the drive becomes 12 dB. Only the input is limited here; the limit on the difference
            // catches an output far off the graph.
            const auto in = juce::jlimit (0.0f, 1.0f, across) * 48.0f - 36.0f;
            const auto out = (1.0f - vd::safeRatio (p.y - g.gainTop, g.gainHeight)) * 48.0f - 36.0f;
            state.maximizerDriveDb = juce::jlimit (-12.0f, 24.0f, out - in);
            break;
        }
        case 4: state.stereoLink = juce::jlimit (0.0f, 1.0f, across); break;
        default: break;
    }
    if (dragTarget != 0)
        notify (false);
    repaint();
}

void MasteringMaximizerVisual::mouseUp (const juce::MouseEvent&)
{
    // Sent only when the press picked a target, so a click on an empty area reports nothing. The
    // target is cleared afterwards because this test needs it.
    if (dragTarget != 0)
        notify (true);
    dragTarget = 0;
}

void MasteringMaximizerVisual::mouseDoubleClick (const juce::MouseEvent&)
{
    // JUCE calls this after the mouseUp of the second click, so whatever the two presses changed
    // is overwritten here. That mouseUp has already cleared the drag, hence the separate final
    // notification. Bypass and enabled flags keep their values.
    state.maximizerDriveDb = 0.0f;
    state.ceilingDb = -1.0f;
    state.maximizerReleaseMs = 150.0f;
    state.stereoLink = 1.0f;
    notify (true);
    repaint();
}

void MasteringMaximizerVisual::paint (juce::Graphics& gr)
{
    const auto text = vd::text (*this);
    gr.fillAll (vd::darkBackground (*this));
    const auto g = geometry();
    const auto m = g.historyWidth, C = g.contentHeight, V = g.rightWidth, R = g.rightLeft;
    // The background is filled before this exit, so a component too small for the graphs still
    // paints its whole area. The history needs a width of about 122 pixels before it has any room.
    if (m <= 0.0f || C <= 0.0f || V <= 0.0f)
        return;

    const auto off = bypassed();
    const auto a = off ? 0.3f : 0.9f;
    // Limits the level to the axis, so silence at -100 dB lies on the bottom edge instead of below
    // it.
    const auto yOf = [&] (float db) { return g.bottom - juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 60.0f) * C; };

    gr.setFont (11.0f);
    gr.setColour (text.withAlpha (0.6f));
    gr.drawText ("CHAIN PEAK HISTORY    INPUT / OUTPUT", juce::Rectangle<float> (g.left, 7, m, 20),
                 juce::Justification::centredLeft, true);
    gr.drawText (off ? "MAXIMIZER BYPASSED" : "RELEASE SHAPE", juce::Rectangle<float> (R, 7, V, 20),
                 juce::Justification::centredLeft, true);

    for (int db = -48; db <= 12; db += 12)
    {
        const auto y = yOf ((float) db);
        gr.setColour (text.withAlpha (db == 0 ? 0.25f : 0.08f));
        vd::horizontalLine (gr, y, g.left, g.left + m);
        gr.setColour (text.withAlpha (0.5f));
        gr.drawText (juce::String (db), juce::Rectangle<float> (3, y - 8, 35, 16), juce::Justification::centredRight,
                     true);
    }
    for (int i = 0; i <= 4; ++i)
    {
        const auto x = g.left + 0.25f * (float) i * m;
        gr.setColour (text.withAlpha (0.07f));
        vd::verticalLine (gr, x, g.top, g.bottom);
        gr.setColour (text.withAlpha (0.5f));
        // The steps of 0.64 s give -2.56, -1.92, -1.28 and -0.64, and the right edge is the
        // present.
        gr.drawText (i < 4 ? vd::fixed (i * 0.64 - 2.56, 2) + "s" : juce::String ("NOW"),
                     juce::Rectangle<float> (x - 22, g.bottom + 6, 44, 16), juce::Justification::centred, true);
    }

    // Builds two paths from the same points: the fill also runs along the bottom edge to close the
    // area, while the trace stays open so that its stroke shows no sides or base.
    const auto history = [&] (const std::array<float, MasteringVisualSnapshot::historyLength>& values,
                              juce::Colour area, juce::Colour line, float width)
    {
        juce::Path trace, fill;
        fill.startNewSubPath (g.left, g.bottom);
        for (int k = 0; k < MasteringVisualSnapshot::historyLength; ++k)
        {
            // Entry 0 is drawn at the left as the oldest. The divisor 255 puts the last of 256
            // entries on the right edge, so it has to follow historyLength.
            const juce::Point<float> p (g.left + (float) k / 255.0f * m, yOf (levelDb (values[(size_t) k])));
            if (k == 0)
                trace.startNewSubPath (p);
            else
                trace.lineTo (p);
            fill.lineTo (p);
        }
        fill.lineTo (g.left + m, g.bottom);
        fill.closeSubPath();
        gr.setColour (area);
        gr.fillPath (fill);
        gr.setColour (line);
        gr.strokePath (trace, juce::PathStrokeType (width));
    };
    // Input goes first so that the output trace lies on top of it.
    history (snapshot.inputPeakHistory, text.withAlpha (0.09f), text.withAlpha (0.4f), 1.0f);
    history (snapshot.outputPeakHistory, accentA.withAlpha (0.15f), accentA.withAlpha (0.95f), 1.7f);

    const auto c = yOf (state.ceilingDb);
    gr.setColour (accentB.withAlpha (a));
    gr.drawLine (g.left, c, g.left + m, c, 1.5f);
    gr.fillEllipse (juce::Rectangle<float> (12, 12).withCentre ({ g.left + m, c }));
    gr.drawText ("CEILING " + vd::fixed (state.ceilingDb, 1) + " dBTP",
                 juce::Rectangle<float> (g.left + 8, c - 22, 180, 18), juce::Justification::centredLeft, true);

    juce::Path reduction;
    for (int k = 0; k < MasteringVisualSnapshot::historyLength; ++k)
    {
        // Gain is negative while the maximizer reduces, so the sign is flipped and any positive
        // gain counts as 0. The trace hangs from the top: 6 dB of reduction reaches 6/18 * 0.35,
        // about 0.12, of the height.
        const auto r = juce::jlimit (0.0f, 18.0f, -snapshot.gainHistoryDb[(size_t) k]);
        const juce::Point<float> p (g.left + (float) k / 255.0f * m, g.top + r / 18.0f * C * 0.35f);
        if (k == 0)
            reduction.startNewSubPath (p);
        else
            reduction.lineTo (p);
    }
    gr.setColour (accentB.withAlpha (0.75f));
    gr.strokePath (reduction, juce::PathStrokeType (1.5f));
    // The number comes from the meters and not from the last history entry, so it can differ from
    // the end of the trace.
    gr.drawText ("GR " + vd::fixed (meters.moduleGainDb[maximizerModule], 1) + " dB",
                 juce::Rectangle<float> (g.left + m - 130, g.top, 130, 20), juce::Justification::centredRight, true);

    const auto H = g.releaseHeight;
    gr.setColour (text.withAlpha (0.08f));
    for (int i = 0; i <= 3; ++i)
        gr.drawLine (R, g.top + (float) i / 3.0f * H, R + V, g.top + (float) i / 3.0f * H, 1.0f);
    juce::Path release;
    // The floor of 1 ms keeps the exponent below from dividing by zero.
    const auto releaseMs = std::max (1.0, (double) state.maximizerReleaseMs);
    for (int l = 0; l <= 128; ++l)
    {
        const auto t = l / 128.0 * 2000.0;
        // The exponential is 1 at time 0, which puts the start at the bottom; the curve then
        // climbs towards the top as the gain recovers.
        const juce::Point<float> p (R + (float) l / 128.0f * V, g.top + (float) std::exp (-t / releaseMs) * H);
        if (l == 0)
            release.startNewSubPath (p);
        else
            release.lineTo (p);
    }
    gr.setColour (accentA.withAlpha (a));
    gr.strokePath (release, juce::PathStrokeType (2.5f));
    // At a time equal to the release the curve has fallen to exp(-1), about 0.37, so the dot drawn
    // with this x sits on the curve for any release within the axis.
    const auto rx = R + juce::jlimit (0.0f, 1.0f, state.maximizerReleaseMs / 2000.0f) * V;
    gr.drawLine (rx, g.top, rx, g.top + H, 1.0f);
    gr.fillEllipse (juce::Rectangle<float> (10, 10).withCentre ({ rx, g.top + std::exp (-1.0f) * H }));
    gr.setFont (12.0f);
    gr.drawText (vd::general (state.maximizerReleaseMs) + " ms", juce::Rectangle<float> (R, g.top + H + 7, V, 20),
                 juce::Justification::centredLeft, true);

    const auto K = g.gainTop, N = g.gainHeight;
    gr.setFont (10.0f);
    gr.setColour (text.withAlpha (0.65f));
    gr.drawText ("STATIC GAIN / CEILING", juce::Rectangle<float> (R, K - 19, V, 16), juce::Justification::centredLeft,
                 true);
    gr.setColour (text.withAlpha (0.18f));
    gr.drawRect (juce::Rectangle<float> (R, K, V, N), 0.5f);
    // The diagonal marks output equal to input, as a reference for the curve.
    gr.drawLine (R, K + N, R + V, K, 0.7f);
    juce::Path curve;
    for (int l = 0; l <= 100; ++l)
    {
        // The input runs from -36 to 12 dB in steps of 0.48. With 6 dB of drive and a ceiling of
        // -1 dB, an input of -12 gives -6, while an input of 0 would give 6 and is held at -1.
        const auto in = 0.48f * (float) l - 36.0f;
        const auto o = std::min (in + state.maximizerDriveDb, state.ceilingDb);
        const juce::Point<float> p (R + (float) l / 100.0f * V,
                                    K + N - N * juce::jlimit (0.0f, 1.0f, (o + 36.0f) / 48.0f));
        if (l == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }
    gr.setColour (accentA.withAlpha (a));
    gr.strokePath (curve, juce::PathStrokeType (2.0f));
    gr.setFont (11.0f);
    gr.drawText ((state.maximizerDriveDb >= 0.0f ? "+" : "") + vd::fixed (state.maximizerDriveDb, 1) + " dB drive",
                 juce::Rectangle<float> (R, K + N + 3, V, 18), juce::Justification::centredLeft, true);

    const auto P = g.linkY;
    gr.setColour (text.withAlpha (0.2f));
    gr.drawLine (R + 10, P, R + V - 10, P, 2.0f);
    const auto linkColour = accentA.withAlpha (off ? 0.3f : 0.85f);
    gr.setColour (linkColour);
    // Half the length of the bar, which grows from the centre. A link of 1 reaches both end dots,
    // a link of 0 leaves no length, and 0.5 in a column of 132 pixels gives 28 to each side.
    const auto s = (V / 2.0f - 10.0f) * state.stereoLink;
    gr.drawLine (R + V / 2 - s, P, R + V / 2 + s, P, 3.0f);
    gr.fillEllipse (juce::Rectangle<float> (10, 10).withCentre ({ R + 10, P }));
    gr.fillEllipse (juce::Rectangle<float> (10, 10).withCentre ({ R + V - 10, P }));
    gr.setFont (10.0f);
    gr.drawText ("L / R LINK  " + vd::general (state.stereoLink * 100.0) + "%",
                 juce::Rectangle<float> (R, P - 23, V, 18), juce::Justification::centred, true);
    gr.drawText ("INPUT / OUTPUT: latency aligned   |   GR: 0 to -18 dB downward",
                 juce::Rectangle<float> (46, (float) getHeight() - 20, (float) getWidth() - 92, 16),
                 juce::Justification::centredLeft, true);
}

} // namespace kalvo::mastering
