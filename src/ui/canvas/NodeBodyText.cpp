/*
 * Draws the short texts shown in card bodies and works out from a node's connection records how
 * many ports it needs.
 */
#include "ui/canvas/NodeBodyText.h"
#include "ui/look/KalvoTheme.h"
#include "composition/nodes/CompositionNode.h"

namespace kalvo
{

void drawBodyText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                   juce::Justification justification)
{
    g.setFont (height);
    g.drawText (text, area, justification, true);
}

void drawPlaceholder (juce::Graphics& g, juce::Rectangle<float> body, const juce::String& text)
{
    g.setColour (KalvoTheme::textDim());
    drawBodyText (g, text, body, 10.0f, juce::Justification::centred);
}

int countPortsInUse (const CompositionNode& node, bool outputs)
{
    int count = 0;

    // Ports count from 0 and gaps are included: records on ports 0 and 3 give 4, no records give
    // 0.
    for (const auto& c : outputs ? node.outputConnections : node.inputConnections)
        count = juce::jmax (count, (outputs ? c.sourcePort : c.targetPort) + 1);

    return count;
}

} // namespace kalvo
