#pragma once

#include "composition/notes/Note.h"
#include "core/song/structure/StructureTypes.h"

namespace kalvo
{

class NodeCreator;
class NodeGraph;
class Pattern;

/** Adds a bass and a pad written from a melodic source when the analysis has none of
    that kind; their elements are appended. Returns how many were created (0..2). */
int createMissingElements (NodeGraph& graph, NodeCreator& creator, ProjectAnalysis& analysis, StructureRandom& random);
/** A bass line on the source's bar roots, in the key; null without a source with notes. */
Pattern* createBassPattern (NodeGraph& graph, NodeCreator& creator, const StructureElement& source, int keyRoot,
                            const juce::String& scaleName, StructureRandom& random);
/** Voice-led sustained triads on the source's bar roots; null without a source with notes. */
Pattern* createPadPattern (NodeGraph& graph, NodeCreator& creator, const StructureElement& source, int keyRoot,
                           const juce::String& scaleName, StructureRandom& random);
/** The built-in instrument and effects behind source, joined to the first Mixer; fills
    the element's chain; with random, its seed picks the instrument's preset. The
    instrument, or null when it could not be loaded. */
PluginNode* createInstrumentChain (NodeGraph& graph, NodeCreator& creator, CompositionNode& source,
                                   const juce::String& instrumentId, const juce::StringArray& effectNames, float y,
                                   StructureElement& element, const StructureRandom* random = nullptr);
void connectToMixer (NodeCreator& creator, CompositionNode& node, CompositionNode& mixer);
/** base + " " + (1 + the number of nodes whose name begins with base). */
juce::String uniqueNodeName (const NodeGraph& graph, const juce::String& base);
/** The root pitch class of every 4-beat bar of the notes: the heaviest pitch class
    by duration x velocity (the lower on a tie), the key root for an empty bar. */
std::vector<int> barRoots (const std::vector<Note>& notes, double lengthBeats, int keyRoot);

} // namespace kalvo
