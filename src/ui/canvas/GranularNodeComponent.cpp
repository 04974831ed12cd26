/*
 * Overlays a sample card with the grain position and the voices now sounding. Both the refresh and
 * the painting read the generator's voice mask afresh, so the marks show the state at paint time.
 */
#include "ui/canvas/GranularNodeComponent.h"
#include "composition/sampling/Granular.h"

#include <bit>

namespace kalvo
{

GranularNodeComponent::GranularNodeComponent (CompositionNode* n)
    : SampleNodeComponent (n), granular (kindCast<Granular> (n))
{
}

void GranularNodeComponent::refreshFromNode()
{
    if (granular == nullptr)
        return;

    refreshThumbnailReadiness();

    refreshSounding (granular->activeVoiceMask->load (std::memory_order_relaxed));
}

void GranularNodeComponent::paintAudioMarks (juce::Graphics& g, juce::Rectangle<float> body)
{
    if (granular == nullptr)
        return;

    const auto colour = KalvoTheme::nodeTypeColour (11);

    if (const auto* position = granular->findParameter ("position"))
    {
        // Uses the effective value as a fraction of the body's width and centres the 1.5 pixel
        // line on it.
        const auto x = body.getX() + position->getEffectiveValue() * body.getWidth();
        g.setColour (colour.withAlpha (0.7f));
        g.fillRect (x - 0.75f, body.getY(), 1.5f, body.getHeight());
    }

    // Each set bit of the mask counts as one voice. Three voices on a width of 160 give dots
    // centred at 40, 80 and 120.
    const auto k = juce::jmin (std::popcount (granular->activeVoiceMask->load (std::memory_order_relaxed)), 8);
    g.setColour (colour);
    for (int j = 1; j <= k; ++j)
        g.fillRect (body.getX() + (float) j * body.getWidth() / (float) (k + 1) - 2.0f, body.getBottom() - 8.0f, 4.0f,
                    4.0f);
}

} // namespace kalvo
