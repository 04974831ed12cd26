/*
 * Packs a type name or a saved state into a PluginCreationInfo and leaves the choice of class to
 * the engine's PluginManager.
 */
#include "engine/PluginCache.h"

#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/plugins/ExternalPlugin.h"
#include "base/Logger.h"

namespace kalvo::engine
{

PluginCache::PluginCache (Edit& e) : edit (e) {}

Plugin::Ptr PluginCache::createNewPlugin (const juce::String& type, const juce::PluginDescription& description)
{
    juce::ValueTree state (Plugin::pluginTag);
    state.setProperty (Plugin::typeProperty, type, nullptr);

    // The description has to be in the state before createPlugin runs, because the creation info
    // has no other field for it.
    if (type == ExternalPlugin::xmlTypeName)
        ExternalPlugin::writeDescription (state, description);

    auto plugin = edit.engine.getPluginManager().createPlugin ({ edit, state, true });

    if (plugin == nullptr)
        KALVO_LOG_WARN ("Unknown plug-in type '%s'", type.toRawUTF8());

    return plugin;
}

Plugin::Ptr PluginCache::createPluginFromState (const juce::ValueTree& state)
{
    // Passes a handle to the same tree, not a copy, so an ID added during creation ends up in the
    // saved state.
    return edit.engine.getPluginManager().createPlugin ({ edit, state, false });
}

} // namespace kalvo::engine
