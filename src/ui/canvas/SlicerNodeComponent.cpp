/*
 * Adds slice lines and lit slices to the sample card. Refreshing and painting both read the
 * slicer's mask, in which bit i stands for slice i.
 */
#include "ui/canvas/SlicerNodeComponent.h"
#include "composition/sampling/Slicer.h"

namespace kalvo
{

SlicerNodeComponent::SlicerNodeComponent (CompositionNode* n) : SampleNodeComponent (n), slicer (kindCast<Slicer> (n))
{
}

// A repaint for the thumbnail ends the refresh early, so a changed activity count waits for a
// later refresh.
void SlicerNodeComponent::refreshFromNode()
{
    if (slicer == nullptr || refreshThumbnailReadiness())
        return;

    refreshSounding (slicer->activeSliceMask->load (std::memory_order_relaxed));
}

void SlicerNodeComponent::paintAudioMarks (juce::Graphics& g, juce::Rectangle<float> body)
{
    if (slicer == nullptr)
        return;

    const auto markers = slicer->getSliceMarkers();
    const auto n = (int) markers.size();
    const auto total = (double) slicer->getAudioBuffer().getNumSamples();

    if (n <= 0 || total <= 0.0)
        return;

    // Maps a sample offset to x: offset 22050 of 88200 in a body 160 wide lies 40 from its left
    // edge.
    const auto xAt = [&] (double offset) { return body.getX() + (float) (offset / total) * body.getWidth(); };
    const auto colour = KalvoTheme::nodeTypeColour (8);
    const auto mask = slicer->activeSliceMask->load (std::memory_order_relaxed);

    g.setColour (colour.withAlpha (0.35f));
    // Stops at 64 because the mask has no bits for later slices. The last slice has no next
    // marker, so it ends at total.
    for (int i = 0; i < juce::jmin (n, 64); ++i)
        if ((mask >> i) & 1u)
        {
            const auto x0 = xAt ((double) markers[(size_t) i]);
            const auto x1 = xAt (i + 1 < n ? (double) markers[(size_t) i + 1] : total);
            g.fillRect (juce::Rectangle<float> (x0, body.getY(), x1 - x0, body.getHeight()));
        }

    g.setColour (colour.withAlpha (0.6f));
    for (int i = 1; i < n; ++i)
        g.fillRect (xAt ((double) markers[(size_t) i]) - 0.5f, body.getY(), 1.0f, body.getHeight());
}

} // namespace kalvo
