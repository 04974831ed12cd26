/*
 * Adds a playhead for each enabled lane to the sample card. refreshFromNode copies the lane
 * positions into playheads, and paintAudioMarks draws from that copy.
 */
#include "ui/canvas/WaveformNodeComponent.h"
#include "composition/sampling/Waveform.h"

namespace kalvo
{

WaveformNodeComponent::WaveformNodeComponent (CompositionNode* n)
    : SampleNodeComponent (n), waveform (kindCast<Waveform> (n))
{
}

int WaveformNodeComponent::getNumOutputs() const
{
    // Merged, the ports in use: a lane's cable left from per-lane routing keeps its port.
    if (waveform != nullptr && waveform->outputRouting == 1)
        return juce::jmax ((int) Waveform::numLanes, SampleNodeComponent::getNumOutputs());

    return SampleNodeComponent::getNumOutputs();
}

void WaveformNodeComponent::refreshFromNode()
{
    if (waveform == nullptr || refreshThumbnailReadiness())
        return;

    const auto now = waveform->getLanePlayheads();

    // The first lane found to have moved triggers a copy of all positions and a single repaint.
    // playheads holds four values, so getLanePlayheads must not return more.
    for (size_t k = 0; k < now.size(); ++k)
        if (std::abs (now[k] - playheads[k]) > 1e-9)
        {
            std::copy (now.begin(), now.end(), playheads.begin());
            repaint();
            return;
        }
}

void WaveformNodeComponent::paintAudioMarks (juce::Graphics& g, juce::Rectangle<float> body)
{
    if (waveform == nullptr)
        return;

    for (size_t k = 0; k < playheads.size(); ++k)
    {
        // A position of 0 counts as not playing.
        if (! waveform->lanes[k].enabled || playheads[k] <= 0.0)
            continue;

        // Positions are fractions of the width: 0.25 in a body 160 wide gives a line from 39 to
        // 41.
        const auto x = body.getX() + (float) playheads[k] * body.getWidth();
        g.setColour (laneColour ((int) k).withAlpha (0.7f));
        g.fillRect (x - 1.0f, body.getY(), 2.0f, body.getHeight());
    }
}

} // namespace kalvo
