/*
 * Builds a small outline for a wave number and strokes it on a button. paintContent() insets the
 * button's bounds and passes them to makeWavePath(), which is static and works from its arguments
 * alone.
 */
#include "ui/modulation/WaveformGlyph.h"

namespace kalvo
{

WaveformGlyph::WaveformGlyph (int wave) : waveIndex (wave) {}

juce::Path WaveformGlyph::makeWavePath (int wave, juce::Rectangle<float> area)
{
    const auto x0 = area.getX(), y0 = area.getY();
    const auto w = juce::jmax (0.0f, area.getWidth()), h = juce::jmax (0.0f, area.getHeight());
    const auto x1 = x0 + w, y1 = y0 + h, ym = y0 + h / 2.0f;
    juce::Path p;

    // Opens the path at the first point and joins the rest to it; a JUCE path that starts with
    // lineTo() would begin at the origin.
    const auto polyline = [&p] (std::initializer_list<juce::Point<float>> points)
    {
        bool first = true;
        for (auto point : points)
        {
            if (first)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
            first = false;
        }
    };

    switch (wave)
    {
        case 0:
            for (int i = 0; i < 24; ++i)
            {
                // Dividing by 23 puts the last of the 24 points at t = 1, on the right edge. The
                // sine is subtracted because y grows downwards, and 0.4 h leaves a tenth of the
                // height free above and below.
                const auto t = (float) i / 23.0f;
                const juce::Point<float> point (x0 + w * t,
                                                ym - std::sin (juce::MathConstants<float>::twoPi * t) * h * 0.4f);
                if (i == 0)
                    p.startNewSubPath (point);
                else
                    p.lineTo (point);
            }
            break;
        case 1: polyline ({ { x0, ym }, { x0 + 0.25f * w, y0 }, { x0 + 0.75f * w, y1 }, { x1, ym } }); break;
        case 2:
            polyline ({ { x0, y1 }, { x0, y0 }, { x0 + 0.5f * w, y0 }, { x0 + 0.5f * w, y1 }, { x1, y1 }, { x1, y0 } });
            break;
        case 3: polyline ({ { x0, y1 }, { x1, y0 }, { x1, y1 } }); break;
        case 4: polyline ({ { x0, y0 }, { x1, y1 }, { x0, y1 } }); break;
        case 5:
        {
            const float levels[] = { 0.7f, 0.3f, 0.55f, 0.15f, 0.65f, 0.4f };
            p.startNewSubPath (x0, y0 + 0.7f * h);
            // Each of six equal columns gets a flat line at its level, then a vertical to the next
            // level; the last column has none to go to. Levels measure down from the top, so 0.15
            // is the highest step. With w = 60 the verticals stand at 10, 20, 30, 40 and 50 from
            // the left.
            for (int k = 0; k < 6; ++k)
            {
                const auto xk = x0 + (float) (k + 1) * w / 6.0f;
                p.lineTo (xk, y0 + levels[k] * h);
                if (k < 5)
                    p.lineTo (xk, y0 + levels[k + 1] * h);
            }
            break;
        }
        // An unknown number gives an empty path, which strokes nothing.
        default: break;
    }
    return p;
}

void WaveformGlyph::paintContent (juce::Graphics& g, juce::Colour foreground)
{
    auto inner = getLocalBounds().toFloat().reduced (6.0f);
    inner.setSize (juce::jmax (0.0f, inner.getWidth()), juce::jmax (0.0f, inner.getHeight()));
    g.setColour (foreground);
    g.strokePath (makeWavePath (waveIndex, inner),
                  juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace kalvo
