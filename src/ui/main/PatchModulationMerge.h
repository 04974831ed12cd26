#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <map>

namespace kalvo
{

/** Merges the modulation a node patch carries into a modulation matrix's saved
    tree: the patch's sources and routes get fresh ids, and the node ids they
    name are re-pointed at the nodes the import created. Pure tree work;
    message thread or any. */
struct PatchModulationMerge
{
    using IdMap = std::map<juce::String, juce::String>;

    /** The matrix tree with the patch's "Sources" and "Routes" appended: sources
        without an id are dropped; a source's triggerNodeId and inputNodeId follow
        nodeIds; a route needs a source of the patch and a target (targetId, or
        the older targetParam), whose node and source ids are replaced. The
        matrix tree unchanged when the patch tree is invalid or has neither child. */
    static juce::ValueTree merge (const juce::ValueTree& matrixTree, const juce::ValueTree& patchModulation,
                                  const IdMap& nodeIds);

    /** A target address ("<node id>:plugin:<parameter>", "mod:<source id>:...") with each
        colon-separated part that is an old id of the map replaced by its new id. Whole
        parts only: a short id never rewrites the inside of another name ("global:tempo"). */
    static juce::String replaceIdsInText (const juce::String& text, const IdMap& ids);

    /** The property, when its text is an old id of the map, set to the new id. */
    static void remapIdProperty (juce::ValueTree tree, const juce::Identifier& property, const IdMap& ids);
};

} // namespace kalvo
