#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <set>

namespace kalvo::song
{

/** The names of a recipe's captured graph ("SongRecipeGraph"): what the recipe
    capture writes and the compiler and the native audio job read. */
namespace RecipeGraph
{
inline const juce::Identifier graph ("SongRecipeGraph");
inline const juce::Identifier nodes ("Nodes");
inline const juce::Identifier connections ("Connections");
inline const juce::Identifier output ("Output");
inline const juce::Identifier modulationMatrix ("ModulationMatrix");
inline const juce::Identifier sources ("Sources");
inline const juce::Identifier routes ("Routes");
inline const juce::Identifier runtimeParameters ("SongRuntimeParameters");
inline const juce::Identifier value ("Value");
inline const juce::Identifier songPluginState ("SongPluginState");

// The graph's own properties.
inline const juce::Identifier primarySourceId ("primarySourceId");
inline const juce::Identifier endpointNodeId ("endpointNodeId");
inline const juce::Identifier tempo ("tempo");
inline const juce::Identifier requiresExternalTuning ("requiresExternalTuning");
inline const juce::Identifier conductorEnabled ("conductorEnabled");
inline const juce::Identifier conductorHarmonicRhythmBars ("conductorHarmonicRhythmBars");
inline const juce::Identifier conductorProgressionTemplate ("conductorProgressionTemplate");
inline const juce::Identifier conductorEnergy ("conductorEnergy");
inline const juce::Identifier masterKeyScale ("masterKeyScale");
inline const juce::Identifier requiresAudio ("requiresAudio");

// What is read of a node's tree.
inline const juce::Identifier id ("id");
inline const juce::Identifier type ("type");
inline const juce::Identifier name ("name");
inline const juce::Identifier ratioNum ("ratioNum");
inline const juce::Identifier ratioDen ("ratioDen");
inline const juce::Identifier targetNodeId ("targetNodeId");
inline const juce::Identifier midiChannel ("midiChannel");
inline const juce::Identifier mpeEnabled ("mpeEnabled");
inline const juce::Identifier mpePitchBendRange ("mpePitchBendRange");
inline const juce::Identifier presetWaveId ("presetWaveId");

// Connections and the modulation snapshot.
inline const juce::Identifier targetId ("targetId");
inline const juce::Identifier sourceId ("sourceId");
inline const juce::Identifier sourceNodeId ("sourceNodeId");
inline const juce::Identifier sourcePort ("sourcePort");
inline const juce::Identifier targetPort ("targetPort");
inline const juce::Identifier sourceType ("sourceType");
inline const juce::Identifier triggerNodeId ("triggerNodeId");
inline const juce::Identifier bypassed ("bypassed");
inline const juce::Identifier ownerId ("ownerId");
inline const juce::Identifier parameterId ("parameterId");

/** The captured node list: the graph itself when it is a "Nodes" tree, else its
    "Nodes" child (invalid when there is none). */
juce::ValueTree getNodeList (const juce::ValueTree& graph);

/** Whether a captured source's "sourceType" can be replayed offline (exact text):
    "LFO", "Envelope", "StepSequencer", "Random", "MacroKnob", "MiniNotation", "Pattern". */
bool isReplayableSourceType (const juce::String& type);

/** The ids of the captured sources that matter to some targets: those whose
    routes (bypassed ones aside) reach a target id that reachesTarget accepts,
    or a parameter of a source already taken, collected in whole passes over
    the routes until a pass adds none. */
std::set<juce::String> collectRelevantSources (const juce::ValueTree& routes,
                                               const std::function<bool (const juce::String&)>& reachesTarget);
} // namespace RecipeGraph

/** The captured node tree whose "id" reads as this id, or an invalid tree. */
juce::ValueTree findRecipeGraphNode (const juce::ValueTree& graph, const juce::Uuid& nodeId);

} // namespace kalvo::song
