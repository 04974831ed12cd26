/*
 * Keeps three things in step for a track: the plug-in array, the order of their states in the
 * track's tree, and each plug-in's owner pointer. Inserting and removing change all three and then
 * invalidate the playback graph, while loading builds the array from states that are already in
 * the tree.
 */
#include "engine/PluginList.h"

#include "engine/AudioTrack.h"
#include "engine/Edit.h"
#include "engine/PluginCache.h"
#include "engine/RackType.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/RackInstance.h"
#include "engine/plugins/VolumeAndPanPlugin.h"
#include "base/Logger.h"

namespace kalvo::engine
{

PluginList::PluginList (AudioTrack& t) : track (t) {}

PluginList::~PluginList()
{
    // Someone else's Ptr can keep a plug-in alive longer than this list, and its owner pointer
    // must not lead to a track that is gone.
    for (auto* p : plugins)
        p->ownerTrack = nullptr;
}

void PluginList::insertPlugin (const Plugin::Ptr& plugin, int index)
{
    if (plugin == nullptr || &plugin->edit != &track.edit)
        return;

    if (auto* previousOwner = plugin->getOwnerTrack())
        previousOwner->pluginList.removePlugin (plugin.get());
    else if (auto* previousRack = plugin->getOwnerRackType())
        previousRack->removePlugin (plugin.get());

    // Applied after the plug-in has left its old place: in A, B, C, moving A to index 2 first
    // leaves B, C, so A goes to the end.
    index = (index < 0 || index > plugins.size()) ? plugins.size() : index;

    // The state children follow the list; unknown plug-in states in between keep their place.
    int treeIndex = -1;
    // List and tree positions can differ. With tree children A, X, B, where X could not be
    // created, inserting at list index 1 finds B at tree index 2, so the new state goes between X
    // and B. At the end of the list, -1 appends.
    if (index < plugins.size())
        treeIndex = track.state.indexOf (plugins[index]->state);

    if (plugin->state.getParent().isValid())
        plugin->state.getParent().removeChild (plugin->state, nullptr);

    track.state.addChild (plugin->state, treeIndex, nullptr);
    plugins.insert (index, plugin.get());
    plugin->ownerTrack = &track;
    track.edit.invalidatePlaybackGraph();
}

void PluginList::removePlugin (Plugin* plugin)
{
    auto index = plugins.indexOf (plugin);

    if (index < 0)
        return;

    // The array may hold the last reference; without this one the plug-in could be deleted before
    // its owner pointer is cleared below.
    Plugin::Ptr keepAlive (plugin);
    plugin->windowState.deleteWindow();
    track.state.removeChild (plugin->state, nullptr);
    plugins.remove (index);
    plugin->ownerTrack = nullptr;
    track.edit.invalidatePlaybackGraph();
}

int PluginList::indexOfPluginOrItsRack (const Plugin* p) const noexcept
{
    if (p == nullptr)
        return -1;

    if (auto index = plugins.indexOf (p); index >= 0)
        return index;

    if (auto* rack = p->getOwnerRackType())
        for (int i = 0; i < plugins.size(); ++i)
            if (auto* instance = kindCast<RackInstance> (plugins.getUnchecked (i).get());
                instance != nullptr && instance->getRackTypeID() == rack->rackID)
                return i;

    return -1;
}

Plugin::Ptr PluginList::findFirstPluginOfType (const juce::String& type) const
{
    for (auto* p : plugins)
        if (p->getPluginType() == type)
            return p;

    return {};
}

void PluginList::addDefaultTrackPlugins()
{
    auto& cache = track.edit.getPluginCache();

    // The volume goes in first, so the meter after it shows the level with the volume applied.
    if (auto volume = cache.createNewPlugin (VolumeAndPanPlugin::xmlTypeName, {}))
        insertPlugin (volume, -1);

    if (auto meter = cache.createNewPlugin (LevelMeterPlugin::xmlTypeName, {}))
        insertPlugin (meter, -1);
}

void PluginList::restoreFromState()
{
    for (auto child : track.state)
    {
        if (! child.hasType (Plugin::pluginTag))
            continue;

        if (auto plugin = track.edit.getPluginCache().createPluginFromState (child))
        {
            // Added directly, as insertPlugin would take the state out of the tree and put it back
            // while this loop walks the children. Nothing is cleared first, so the list is
            // expected to be empty.
            plugins.add (plugin);
            plugin->ownerTrack = &track;
        }
        else
        {
            KALVO_LOG_WARN ("Track '%s': plug-in of type '%s' could not be created and stays silent",
                            track.getName().toRawUTF8(), child[Plugin::typeProperty].toString().toRawUTF8());
        }
    }
}

} // namespace kalvo::engine
