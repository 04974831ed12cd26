#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kalvo
{

class CompositionNode;

/** "Empty", "No Audio": dim text of height 10 centred in the whole body. */
void drawPlaceholder (juce::Graphics&, juce::Rectangle<float> body, const juce::String& text);

/** Text in the plain font of that height, shortened with an ellipsis when too long. */
void drawBodyText (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area, float height,
                   juce::Justification justification);

/** The number of ports a node uses on one side, from its connection records: the highest port + 1. */
int countPortsInUse (const CompositionNode& node, bool outputs);

} // namespace kalvo
