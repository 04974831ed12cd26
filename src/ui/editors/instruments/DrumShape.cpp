/*
 * Draws a small line and fill preview from three stored times and a mode flag. setShape stores new
 * times and asks for a repaint, and paint turns them into a curve scaled so that their sum spans
 * the plot width. The curve therefore shows proportions, while the text from durationText gives
 * the absolute length.
 */
#include "ui/editors/instruments/DrumShape.h"

#include "ui/editors/instruments/LookColour.h"
#include "ui/look/FontCache.h"
#include "ui/look/KalvoLookAndFeel.h"

namespace kalvo
{

void DromkoEditorPanel::DrumShape::setShape (float attackSeconds, float holdSeconds, float decaySeconds, bool pitch)
{
    // The previews are fed repeatedly, so unchanged times have to leave here without a repaint.
    constexpr float same = 1.0e-6f;
    if (std::abs (attackSeconds - attack) <= same && std::abs (holdSeconds - hold) <= same
        && std::abs (decaySeconds - decay) <= same && pitch == pitchMode)
        return;

    attack = attackSeconds;
    hold = holdSeconds;
    decay = decaySeconds;
    pitchMode = pitch;
    repaint();
}

juce::String DromkoEditorPanel::DrumShape::durationText (float attackSeconds, float holdSeconds, float decaySeconds)
{
    // The floor matches the one in paint, so all-zero times read as 1.0 ms; 0.05 s reads as 50.0
    // ms.
    const float total = std::max (attackSeconds + holdSeconds + decaySeconds, 0.001f);
    return juce::String (total * 1000.0f, total < 0.1f ? 1 : 0) + " ms";
}

void DromkoEditorPanel::DrumShape::paint (juce::Graphics& g)
{
    const float x = 0, y = 0, w = (float) getWidth(), h = (float) getHeight();

    g.setColour (
        lookColour (*this, KalvoLookAndFeel::inputBackgroundColourId, juce::ResizableWindow::backgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    g.setColour (lookColour (*this, KalvoLookAndFeel::hairlineColourId, juce::Label::textColourId, 0.12f));
    g.drawHorizontalLine (juce::roundToInt (y + h / 2), x + 8, x + w - 8);

    // Splits the height inside 12 px margins into plot u, a gap of up to 8 and caption t: a height
    // of 100 gives a = 76, t = 16 and u = 52. In a low component the plot shrinks to nothing
    // before the caption does.
    const float a = std::max (h - 24, 0.0f), t = std::min (a, 16.0f), u = a - t - std::min (a - t, 8.0f);
    const float plotTop = y + 12, plotBottom = plotTop + u, plotLeft = x + 14, b = std::max (w - 28, 0.0f);
    const float captionTop = y + 12 + a - t;
    const float total = std::max (attack + hold + decay, 0.001f);

    juce::Path curve;
    if (pitchMode)
        curve.startNewSubPath (plotLeft, plotTop);
    else
    {
        // Attack 0.1, hold 0.1 and decay 0.3 put the peak at 20% of the width and the start of the
        // fall at 40%.
        curve.startNewSubPath (plotLeft, plotBottom);
        curve.lineTo (plotLeft + attack / total * b, plotTop);
        curve.lineTo (plotLeft + (attack + hold) / total * b, plotTop);
    }
    curve.lineTo (plotLeft + b, plotBottom);

    auto area = curve;
    area.lineTo (plotLeft, plotBottom);
    area.closeSubPath();

    const auto accent = findColour (juce::Slider::thumbColourId);
    g.setColour (accent.withAlpha (0.09f));
    g.fillPath (area);
    g.setColour (accent);
    g.strokePath (curve, juce::PathStrokeType (1.8f));

    g.setColour (lookColour (*this, KalvoLookAndFeel::dimTextColourId, juce::Label::textColourId, 0.65f));
    g.setFont (getCachedFont (11.0f, juce::Font::plain));
    g.drawText (pitchMode ? "Pitch sweep / parameter preview" : "Attack / hold / decay / parameter preview",
                juce::Rectangle<float> (plotLeft, captionTop, b, t), juce::Justification::centredLeft, true);

    const float durationHeight = std::min (u, 18.0f);
    g.drawText (durationText (attack, hold, decay),
                juce::Rectangle<float> (plotLeft, plotBottom - durationHeight, b, durationHeight),
                juce::Justification::bottomRight, true);
}

} // namespace kalvo
