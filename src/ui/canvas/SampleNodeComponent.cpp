/*
 * Draws a node's audio thumbnail and gives derived cards their refresh helpers. The Slicer and
 * Waveform cards call refreshThumbnailReadiness first and go on only when it returns false;
 * paintBody lays paintAudioMarks over the waveform.
 */
#include "ui/canvas/SampleNodeComponent.h"
#include "composition/sampling/SampleSourceNode.h"
#include "ui/canvas/NodeBodyText.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

SampleNodeComponent::SampleNodeComponent (CompositionNode* n)
    : NodeComponent (n), sampleNode (kindCast<SampleSourceNode> (n))
{
    setSize (160, 110);
}

int SampleNodeComponent::getNumOutputs() const
{
    return node != nullptr ? juce::jmax (1, countPortsInUse (*node, true)) : 1;
}

bool SampleNodeComponent::refreshThumbnailReadiness()
{
    if (sampleNode == nullptr)
        return false;

    auto& thumbnail = sampleNode->getThumbnail();

    // A finished thumbnail can become incomplete again when its audio changes, so the flag is
    // dropped and the loading repaints resume.
    if (thumbnailReady && ! thumbnail.isFullyLoaded())
        thumbnailReady = false;

    if (thumbnailReady)
        return false;

    thumbnailReady = thumbnail.isFullyLoaded();

    if (thumbnail.getTotalLength() <= 0.0)
        return false;

    repaint();
    return true;
}

// Reads node without a null check, so the caller must have checked its node first. Any difference
// in the count raises the pulse, not just an increase.
void SampleNodeComponent::refreshSounding (std::uint64_t soundingMask)
{
    if (soundingMask != 0)
        repaint();

    if (const auto count = node->getActivityCount(); count != activityCount)
    {
        activityCount = count;
        activityPulse = 1.0f;
        repaint();
    }
}

void SampleNodeComponent::paintBody (juce::Graphics& g, juce::Rectangle<float> body)
{
    if (sampleNode == nullptr || sampleNode->getThumbnail().getTotalLength() <= 0.0)
    {
        drawPlaceholder (g, body, "No Audio");
        return;
    }

    auto& thumbnail = sampleNode->getThumbnail();
    g.setColour (KalvoTheme::waveform());
    thumbnail.drawChannels (g, body.toNearestInt(), 0.0, thumbnail.getTotalLength(), 1.0f);
    paintAudioMarks (g, body);
}

} // namespace kalvo
