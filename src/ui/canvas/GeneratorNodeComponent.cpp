/*
 * Shows a generator's live state on its card. refreshFromNode polls the playhead, raises the pulse
 * that outgoing cables read as activity, and repaints when the shown values have changed.
 * paintBody then draws from those stored values and from the generator's active state.
 */
#include "ui/canvas/GeneratorNodeComponent.h"
#include "ui/canvas/NodeBodyText.h"
#include "ui/look/KalvoTheme.h"
#include "composition/generators/Generator.h"

#include <cmath>

namespace kalvo
{

GeneratorNodeComponent::GeneratorNodeComponent (CompositionNode* n)
    : NodeComponent (n), generator (kindCast<Generator> (n))
{
    setSize (160, 110);
}

void GeneratorNodeComponent::refreshFromNode()
{
    if (generator == nullptr)
        return;

    const auto now = generator->getPlayheadInfo();

    // Pulses when sound starts from silence: 0 to 3 notes does, 3 to 5 does not.
    if (now.activeNotes > 0 && previousSounding == 0)
        activityPulse = 1.0f;

    previousSounding = now.activeNotes;

    // Compares with the progress last drawn, so steps too small to show add up until they pass the
    // threshold.
    if (std::abs (now.progress - progress) > 1e-4 || now.activeNotes != sounding)
    {
        progress = now.progress;
        sounding = now.activeNotes;
        repaint();
    }
}

void GeneratorNodeComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    if (generator == nullptr)
        return;

    const auto& state = generator->getActiveStateData();
    // Shrinks from the top as rows are taken; each height is capped by what is left, so a low card
    // gets thinner rows, not overlapping ones.
    auto area = body;

    g.setColour (KalvoTheme::textDim());
    drawBodyText (g, "Scale: " + state.scale.scaleName, area.removeFromTop (juce::jmin (area.getHeight(), 12.0f)), 9.0f,
                  juce::Justification::centredLeft);
    drawBodyText (g, "Rhythm: " + state.rhythm.patternName, area.removeFromTop (juce::jmin (area.getHeight(), 12.0f)),
                  9.0f, juce::Justification::centredLeft);

    const auto chart = area.removeFromTop (juce::jmin (area.getHeight(), 20.0f));
    const auto& weights = state.scale.degreeWeights;

    if (! weights.empty())
    {
        // Each weight gets an equal slot less a pixel on either side: 7 weights over 140 pixels
        // make bars 18 wide.
        const auto slot = body.getWidth() / (float) weights.size();

        for (size_t i = 0; i < weights.size(); ++i)
        {
            const auto w = juce::jlimit (0.0f, 1.0f, weights[i]);
            g.setColour (KalvoTheme::accent().withAlpha (w * 0.5f + 0.5f));
            g.fillRect (body.getX() + (float) i * slot + 1.0f, chart.getBottom() - chart.getHeight() * w, slot - 2.0f,
                        chart.getHeight() * w);
        }
    }

    const auto barHeight = juce::jmin (area.getHeight(), 4.0f);
    const juce::Rectangle<float> bar (body.getX(), body.getBottom() - barHeight, body.getWidth(), barHeight);
    g.setColour (KalvoTheme::inputBackground());
    g.fillRoundedRectangle (bar, 2.0f);
    g.setColour (KalvoTheme::accent());
    g.fillRoundedRectangle (bar.withWidth (juce::jlimit (0.0f, body.getWidth(), (float) progress * body.getWidth())),
                            2.0f);
}

} // namespace kalvo
