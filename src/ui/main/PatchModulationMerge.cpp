/*
 * Appends a patch's modulation sources and routes to a copy of the matrix tree. Sources go first,
 * because their pass fills a map from old to new source ids that the route pass needs to re-point
 * routes. Node ids come from the caller's map, and ids absent from a map stay as they are. Edits
 * bypass undo, since each write passes a null undo manager.
 */
#include "ui/main/PatchModulationMerge.h"

namespace kalvo
{

namespace
{
const juce::Identifier sourcesTree ("Sources"), routesTree ("Routes"), idProperty ("id"),
    triggerNodeIdProperty ("triggerNodeId"), inputNodeIdProperty ("inputNodeId"), sourceIdProperty ("sourceId"),
    targetIdProperty ("targetId"), targetParamProperty ("targetParam");
}

juce::String PatchModulationMerge::replaceIdsInText (const juce::String& text, const IdMap& ids)
{
    // Empty parts survive the split and the join, so the separators keep their places. With 7
    // mapped to 9, "7:plugin:7a" becomes "9:plugin:7a".
    auto parts = juce::StringArray::fromTokens (text, ":", {});

    for (auto& part : parts)
        if (auto it = ids.find (part); part.isNotEmpty() && it != ids.end())
            part = it->second;

    return parts.joinIntoString (":");
}

// A ValueTree is a handle to shared data, so setting the property on this by-value parameter
// changes the caller's tree.
void PatchModulationMerge::remapIdProperty (juce::ValueTree tree, const juce::Identifier& property, const IdMap& ids)
{
    const auto value = tree.getProperty (property).toString();

    if (value.isNotEmpty())
        if (auto it = ids.find (value); it != ids.end())
            tree.setProperty (property, it->second, nullptr);
}

juce::ValueTree PatchModulationMerge::merge (const juce::ValueTree& matrixTree, const juce::ValueTree& patchModulation,
                                             const IdMap& nodeIds)
{
    const auto patchSources = patchModulation.getChildWithName (sourcesTree);
    const auto patchRoutes = patchModulation.getChildWithName (routesTree);

    // This path hands back the caller's own shared tree, while the path below returns a deep copy.
    if (! patchSources.isValid() && ! patchRoutes.isValid())
        return matrixTree;

    auto merged = matrixTree.createCopy();
    for (const auto& name : { sourcesTree, routesTree })
        if (! merged.getChildWithName (name).isValid())
            merged.appendChild (juce::ValueTree (name), nullptr);

    auto sources = merged.getChildWithName (sourcesTree);
    auto routes = merged.getChildWithName (routesTree);
    IdMap sourceIds;

    for (const auto& source : patchSources)
    {
        const auto oldId = source.getProperty (idProperty).toString();
        if (oldId.isEmpty())
            continue;

        auto copy = source.createCopy();
        const auto newId = juce::Uuid().toString();
        // If two patch sources share an id, both are appended and routes follow the later one.
        sourceIds[oldId] = newId;
        copy.setProperty (idProperty, newId, nullptr);
        remapIdProperty (copy, triggerNodeIdProperty, nodeIds);
        remapIdProperty (copy, inputNodeIdProperty, nodeIds);
        sources.appendChild (copy, nullptr);
    }

    for (const auto& route : patchRoutes)
    {
        // Without a "Sources" child the map is empty, so every route is skipped here.
        const auto source = sourceIds.find (route.getProperty (sourceIdProperty).toString());
        if (source == sourceIds.end())
            continue;

        // A present but empty targetId still wins over targetParam, and the route is then skipped.
        const auto target = route.hasProperty (targetIdProperty) ? route.getProperty (targetIdProperty).toString()
                                                                 : route.getProperty (targetParamProperty).toString();
        if (target.isEmpty())
            continue;

        auto copy = route.createCopy();
        copy.setProperty (idProperty, juce::Uuid().toString(), nullptr);
        copy.setProperty (sourceIdProperty, source->second, nullptr);
        copy.setProperty (targetIdProperty, replaceIdsInText (replaceIdsInText (target, nodeIds), sourceIds), nullptr);
        copy.removeProperty (targetParamProperty, nullptr);
        routes.appendChild (copy, nullptr);
    }

    return merged;
}

} // namespace kalvo
