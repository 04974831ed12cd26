/*
 * Draws a Rhythm node's hits as small squares and follows its playhead. refreshFromNode polls the
 * node and keeps a copy of the playhead, which paintBody draws over hits read live from the active
 * state.
 */
#include "ui/canvas/RhythmNodeComponent.h"
#include "ui/canvas/NodeBodyText.h"
#include "ui/look/KalvoTheme.h"
#include "composition/patterns/Rhythm.h"

#include <cmath>

namespace kalvo
{

RhythmNodeComponent::RhythmNodeComponent (CompositionNode* n) : NodeComponent (n), rhythm (kindCast<Rhythm> (n))
{
    setSize (160, 150);
}

int RhythmNodeComponent::getNumOutputs() const
{
    // Routing 1 gives each lane a port of its own; other values, or a null rhythm, leave a single
    // port.
    return rhythm != nullptr && rhythm->getActiveStateData().outputRouting == 1 ? Rhythm::numLanes : 1;
}

void RhythmNodeComponent::refreshFromNode()
{
    if (rhythm == nullptr)
        return;

    const auto now = rhythm->getPlayheadInfo();

    if (now.soundingCount > 0)
        activityPulse = 1.0f;

    // The copy is replaced only on a change, so a still playhead asks for no repaint.
    if (std::abs (now.progress - playhead.progress) > 1e-9 || now.soundingCount != playhead.soundingCount)
    {
        playhead = now;
        repaint();
    }
}

void RhythmNodeComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    if (rhythm == nullptr)
        return;

    const auto& state = rhythm->getActiveStateData();
    auto empty = true;

    for (const auto& lane : state.lanes)
        empty = empty && lane.hits.empty();

    if (empty)
    {
        drawPlaceholder (g, body, "Empty");
        return;
    }

    // A length of zero falls back to 1, since hit positions are divided by it.
    const auto beats = state.length > 0.0 ? (float) state.length : 1.0f;
    const auto laneHeight = body.getHeight() / (float) Rhythm::numLanes;
    const auto square = juce::jmin (laneHeight - 1.0f, 3.0f);
    const auto text = KalvoTheme::text();

    for (int j = 0; j < Rhythm::numLanes; ++j)
    {
        // Lane 0 sits at the bottom: with eight lanes in a body 120 high, rows are 15 high and its
        // 3-pixel square starts 7 * 15 + 6 = 111 down.
        const auto y = body.getY() + (float) (Rhythm::numLanes - 1 - j) * laneHeight + (laneHeight - square) / 2.0f;

        for (const auto& hit : state.lanes[(size_t) j].hits)
        {
            // Even a hit of velocity 0 is drawn at half opacity.
            g.setColour (text.withAlpha (hit.velocity * 0.5f + 0.5f));
            g.fillRect (body.getX() + (float) hit.start / beats * body.getWidth(), y, square, square);
        }
    }

    if (playhead.progress > 0.0)
    {
        g.setColour (KalvoTheme::playhead().withAlpha (0.7f));
        g.fillRect (body.getX() + (float) playhead.progress * body.getWidth() - 1.0f, body.getY(), 2.0f,
                    body.getHeight());
    }
}

} // namespace kalvo
