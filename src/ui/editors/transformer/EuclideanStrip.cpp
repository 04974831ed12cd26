/*
 * Draws a rhythm as a row of dots and follows the step its node has reached. The timer compares
 * that step with lastStep and asks for a repaint only when it differs; paint then reads the
 * pattern and step afresh from the node. Both return early when the lookup is unset or yields no
 * node.
 */
#include "ui/editors/transformer/EuclideanStrip.h"

#include "composition/transformers/EuclideanRhythm.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

EuclideanStrip::EuclideanStrip (Lookup lookup) : rhythm (std::move (lookup))
{
    setTitle ("Euclidean Pattern");
    // Clicks pass through to whatever lies beneath, for the strip and its children.
    setInterceptsMouseClicks (false, false);
    startTimerHz (timerHz);
}

EuclideanStrip::~EuclideanStrip() { stopTimer(); }

float EuclideanStrip::dotDiameter (float width, float height, int steps)
{
    // The tighter of height and cell width decides: 160 by 20 with 8 steps gives min (16, 17) =
    // 16. The result can be negative in a tiny strip, and paint then draws nothing.
    return steps > 0 ? std::min (height - 4.0f, width / (float) steps - 3.0f) : 0.0f;
}

void EuclideanStrip::timerCallback()
{
    const auto* node = rhythm ? rhythm() : nullptr;

    if (node == nullptr)
        return;

    // An empty pattern counts as one step, since the modulo below must not divide by zero.
    const auto steps = std::max (1, (int) node->copyPattern().size());
    const auto step = (int) (node->getStepIndex() % steps);

    if (step != lastStep)
    {
        lastStep = step;
        repaint();
    }
}

void EuclideanStrip::paint (juce::Graphics& g)
{
    const auto* node = rhythm ? rhythm() : nullptr;

    if (node == nullptr)
        return;

    const auto pattern = node->copyPattern();
    const auto n = (int) pattern.size();

    if (n == 0)
        return;

    const auto current = (int) (node->getStepIndex() % n);
    const auto bounds = getLocalBounds().toFloat();
    const auto cell = bounds.getWidth() / (float) n;
    const auto d = dotDiameter (bounds.getWidth(), bounds.getHeight(), n);

    if (d <= 0.0f)
        return;

    const auto top = bounds.getCentreY() - d * 0.5f;

    for (int i = 0; i < n; ++i)
    {
        // Centres the dot in its cell: with cells of 20 and a diameter of 16, dot 0 starts at 2
        // and dot 1 at 22.
        const auto left = bounds.getX() + ((float) i + 0.5f) * cell - d * 0.5f;
        const auto isCurrent = i == current;

        if (pattern[(size_t) i])
            g.setColour (isCurrent ? KalvoTheme::accent() : KalvoTheme::accent().withAlpha (0.55f));
        else
            g.setColour (KalvoTheme::textDim().withAlpha (isCurrent ? 0.7f : 0.25f));

        g.fillEllipse (left, top, d, d);
    }
}

} // namespace kalvo
