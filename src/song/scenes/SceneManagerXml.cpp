/*
 * Converts the scene slots to a ValueTree and back, for the project file. Writing goes from
 * createXml through writeSceneXml once per stored slot; reading goes from restoreFromXml through
 * readSceneXml once per usable "Scene" element. Both directions share one set of identifiers, and
 * the reader gives each missing property a default, so partial elements still load. Subtrees are
 * copied on the way in and on the way out, so a scene and a saved tree never share nodes. Neither
 * direction notifies listeners or touches a running crossfade.
 */
#include "song/scenes/SceneManager.h"

#include "base/MessageThread.h"

namespace kalvo
{

namespace
{
namespace ids
{
// These strings are the saved format: changing one makes the reader miss that element or property
// in existing trees and fall back to its default.
const juce::Identifier sceneManager ("SceneManager");
const juce::Identifier activeSceneIndex ("activeSceneIndex");
const juce::Identifier scene ("Scene");
const juce::Identifier name ("name");
const juce::Identifier slot ("slot");
const juce::Identifier tempo ("tempo");
const juce::Identifier masterKeyEnabled ("masterKeyEnabled");
const juce::Identifier masterKeyRoot ("masterKeyRoot");
const juce::Identifier masterKeyScale ("masterKeyScale");
const juce::Identifier nodeSnapshots ("NodeSnapshots");
const juce::Identifier nodeSnapshot ("NodeSnapshot");
const juce::Identifier nodeId ("nodeId");
const juce::Identifier activeStateIndex ("activeStateIndex");
const juce::Identifier isPluginNode ("isPluginNode");
const juce::Identifier gainDb ("gainDb");
const juce::Identifier pan ("pan");
const juce::Identifier params ("Params");
const juce::Identifier param ("Param");
const juce::Identifier id ("id");
const juce::Identifier value ("value");
const juce::Identifier pluginState ("PluginState");
const juce::Identifier nodeIds ("NodeIds");
const juce::Identifier idElement ("Id");
const juce::Identifier uuid ("uuid");
const juce::Identifier modSnapshot ("ModSnapshot");
const juce::Identifier sources ("Sources");
const juce::Identifier routes ("Routes");
const juce::Identifier routeDepths ("RouteDepths");
const juce::Identifier depth ("Depth");
const juce::Identifier routeId ("routeId");
const juce::Identifier depthValue ("depth");
const juce::Identifier rateMultiplier ("rateMultiplier");
const juce::Identifier curveType ("curveType");
const juce::Identifier masteringChain ("MasteringChain");
} // namespace ids

/** A saved UUID text; the null UUID for an empty one. */
juce::Uuid readUuid (const juce::var& text) { return juce::Uuid (text.toString()); }
}

juce::ValueTree SceneManager::createXml() const
{
    KALVO_ASSERT_MESSAGE_THREAD;

    juce::ValueTree tree (ids::sceneManager);
    tree.setProperty (ids::activeSceneIndex, activeSceneIndex, nullptr);

    // The loop variable must stay a reference, because writeSceneXml recognises a slot by its
    // address. Empty slots are left out; restoreFromXml clears every slot first, so they come back
    // empty.
    for (const auto& scene : scenes)
        if (scene.stored)
            tree.appendChild (writeSceneXml (scene), nullptr);

    return tree;
}

juce::ValueTree SceneManager::writeSceneXml (const Scene& scene) const
{
    juce::ValueTree element (ids::scene);
    element.setProperty (ids::name, scene.name, nullptr);

    // The slot number comes from comparing addresses, not contents. For scenes[3] this writes slot
    // = 3; a copy of that scene matches no address and gets no slot property, so restoreFromXml
    // would skip its element.
    for (int s = 0; s < numSlots; ++s)
        if (&scenes[(size_t) s] == &scene)
            element.setProperty (ids::slot, s, nullptr);

    element.setProperty (ids::tempo, scene.tempo, nullptr);
    element.setProperty (ids::masterKeyEnabled, scene.masterKeyEnabled, nullptr);
    element.setProperty (ids::masterKeyRoot, scene.masterKeyRoot, nullptr);
    element.setProperty (ids::masterKeyScale, scene.masterKeyScale, nullptr);

    juce::ValueTree snapshots (ids::nodeSnapshots);

    for (const auto& s : scene.nodeSnapshots)
    {
        juce::ValueTree snapshot (ids::nodeSnapshot);
        snapshot.setProperty (ids::nodeId, s.nodeId.toString(), nullptr);
        snapshot.setProperty (ids::activeStateIndex, s.activeStateIndex, nullptr);
        snapshot.setProperty (ids::isPluginNode, s.isPluginNode, nullptr);
        snapshot.setProperty (ids::gainDb, (double) s.gainDb, nullptr);
        snapshot.setProperty (ids::pan, (double) s.pan, nullptr);

        // The state goes in under its own type name, without a wrapper; the reader finds it as the
        // first child that is neither "Params" nor "PluginState". The copy is needed because a
        // ValueTree can have only one parent.
        if (s.state.isValid())
            snapshot.appendChild (s.state.createCopy(), nullptr);

        juce::ValueTree parameterList (ids::params);

        for (const auto& [parameterId, value] : s.parameters)
            parameterList.appendChild (
                juce::ValueTree (ids::param, { { ids::id, parameterId }, { ids::value, (double) value } }), nullptr);

        snapshot.appendChild (parameterList, nullptr);

        // Unlike the node state, this tree gets a wrapper element, so the reader can tell the two
        // apart whatever type the plug-in state's root has.
        if (s.pluginState.isValid())
        {
            juce::ValueTree plugin (ids::pluginState);
            plugin.appendChild (s.pluginState.createCopy(), nullptr);
            snapshot.appendChild (plugin, nullptr);
        }

        snapshots.appendChild (snapshot, nullptr);
    }

    element.appendChild (snapshots, nullptr);

    juce::ValueTree idList (ids::nodeIds);

    for (const auto& nodeId : scene.nodeIds)
        idList.appendChild (juce::ValueTree (ids::idElement, { { ids::uuid, nodeId.toString() } }), nullptr);

    element.appendChild (idList, nullptr);

    const auto& mod = scene.modSnapshot;
    juce::ValueTree modulation (ids::modSnapshot);

    // Sources and routes are appended under their own types, and readSceneXml looks them up as
    // "Sources" and "Routes"; a root of another type would be written but not found again.
    if (mod.sources.isValid())
        modulation.appendChild (mod.sources.createCopy(), nullptr);

    if (mod.routes.isValid())
        modulation.appendChild (mod.routes.createCopy(), nullptr);

    juce::ValueTree depths (ids::routeDepths);

    // The depth map decides which routes are saved: a rate multiplier or curve whose route id has
    // no depth is not written. A route with a depth but no rate or curve is saved without those
    // properties and reads back as 1.0 and 0.
    for (const auto& [key, depth] : mod.depths)
    {
        juce::ValueTree entry (ids::depth);
        entry.setProperty (ids::routeId, key, nullptr);
        entry.setProperty (ids::depthValue, (double) depth, nullptr);

        if (const auto rate = mod.rateMultipliers.find (key); rate != mod.rateMultipliers.end())
            entry.setProperty (ids::rateMultiplier, (double) rate->second, nullptr);

        if (const auto curve = mod.curveTypes.find (key); curve != mod.curveTypes.end())
            entry.setProperty (ids::curveType, curve->second, nullptr);

        depths.appendChild (entry, nullptr);
    }

    modulation.appendChild (depths, nullptr);
    element.appendChild (modulation, nullptr);
    return element;
}

void SceneManager::restoreFromXml (const juce::ValueTree& tree)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    // This check comes before any change, so a wrong or invalid tree leaves the current scenes
    // intact.
    if (! tree.hasType (ids::sceneManager))
        return;

    activeSceneIndex = (int) tree.getProperty (ids::activeSceneIndex, -1);

    // Elements exist only for stored slots, so without this reset a slot missing from the tree
    // would keep its previous scene.
    for (auto& scene : scenes)
        scene = Scene {};

    for (const auto& child : tree)
    {
        if (! child.hasType (ids::scene))
            continue;

        // A missing slot reads as -1, which isSlot turns into a huge unsigned number and rejects,
        // as it does 16. If two elements name the same slot, the later one wins.
        const auto slot = (int) child.getProperty (ids::slot, -1);

        if (isSlot (slot))
            scenes[(size_t) slot] = readSceneXml (child);
    }
}

// Marks every element it reads as stored, even one without properties, and ignores "slot", which
// is the caller's concern. The property defaults match those of a fresh Scene.
SceneManager::Scene SceneManager::readSceneXml (const juce::ValueTree& element)
{
    Scene scene;
    scene.stored = true;
    scene.name = element.getProperty (ids::name).toString();
    scene.tempo = (double) element.getProperty (ids::tempo, 120.0);
    scene.masterKeyEnabled = (bool) element.getProperty (ids::masterKeyEnabled, false);
    scene.masterKeyRoot = (int) element.getProperty (ids::masterKeyRoot, 0);
    scene.masterKeyScale = element.getProperty (ids::masterKeyScale, "Major").toString();

    // getChildWithName returns an invalid tree when there is no such child, and iterating that
    // runs zero times, so an absent list simply stays empty.
    for (const auto& child : element.getChildWithName (ids::nodeSnapshots))
    {
        NodeSnapshot snapshot;
        snapshot.nodeId = readUuid (child[ids::nodeId]);
        snapshot.activeStateIndex = (int) child.getProperty (ids::activeStateIndex, 0);
        snapshot.isPluginNode = (bool) child.getProperty (ids::isPluginNode, false);
        snapshot.gainDb = (float) (double) child.getProperty (ids::gainDb, 0.0);
        snapshot.pan = (float) (double) child.getProperty (ids::pan, 0.0);

        for (const auto& part : child)
        {
            if (! part.hasType (ids::params) && ! part.hasType (ids::pluginState))
            {
                // ValueTree handles share their data, so the copy is made before stripping to keep
                // the tree being read unchanged.
                snapshot.state = stripMasteringChain (part.createCopy());
                break;
            }
        }

        // An empty wrapper leaves pluginState invalid, which means none.
        if (const auto plugin = child.getChildWithName (ids::pluginState); plugin.getNumChildren() > 0)
            snapshot.pluginState = plugin.getChild (0).createCopy();

        // If a parameter id occurs twice, the last value stays.
        for (const auto& p : child.getChildWithName (ids::params))
            snapshot.parameters[p[ids::id].toString()] = (float) (double) p.getProperty (ids::value, 0.0);

        scene.nodeSnapshots.push_back (std::move (snapshot));
    }

    for (const auto& id : element.getChildWithName (ids::nodeIds))
        scene.nodeIds.push_back (readUuid (id[ids::uuid]));

    if (const auto mod = element.getChildWithName (ids::modSnapshot); mod.isValid())
    {
        // Copying an invalid tree gives an invalid tree, so absent sources or routes keep meaning
        // none.
        scene.modSnapshot.sources = mod.getChildWithName (ids::sources).createCopy();
        scene.modSnapshot.routes = mod.getChildWithName (ids::routes).createCopy();

        for (const auto& entry : mod.getChildWithName (ids::routeDepths))
        {
            const auto key = entry[ids::routeId].toString();
            // Each entry fills all three maps under the same key, so after loading every route
            // with a depth also has a rate multiplier and a curve.
            scene.modSnapshot.depths[key] = (float) (double) entry.getProperty (ids::depthValue, 1.0);
            scene.modSnapshot.rateMultipliers[key] = (float) (double) entry.getProperty (ids::rateMultiplier, 1.0);
            scene.modSnapshot.curveTypes[key] = (int) entry.getProperty (ids::curveType, 0);
        }
    }

    return scene;
}

} // namespace kalvo
