/*
 * Asks the kits that a node sends its notes to what they call a MIDI note, taking them in
 * connection order until one gives a non-empty name.
 */
#include "ui/editors/rhythm/DrumKitNames.h"

#include "audio/dromko/DromkoPlugin.h"
#include "composition/plugins/PluginNode.h"
#include "core/project/KalvoProject.h"
#include "engine/plugins/SamplerPlugin.h"

namespace kalvo
{

namespace
{
juce::String soundOfKit (engine::Plugin* plugin, int note)
{
    if (auto* drums = kindCast<DromkoPlugin> (plugin))
    {
        const auto channel = DromkoPlugin::channelForNote (note);
        return channel >= 0 ? drums->channels[(size_t) channel].name.trim() : juce::String();
    }

    if (auto* sampler = kindCast<engine::SamplerPlugin> (plugin))
    {
        // Two passes, so a sound keyed exactly to the note wins over an earlier one whose range
        // merely covers it: with A on 36..48 keyed at 40 and B keyed at 36, note 36 gives B.
        for (int i = 0; i < sampler->getNumSounds(); ++i)
            if (sampler->getKeyNote (i) == note)
                return sampler->getSoundName (i).trim();
        for (int i = 0; i < sampler->getNumSounds(); ++i)
            if (note >= sampler->getMinKey (i) && note <= sampler->getMaxKey (i))
                return sampler->getSoundName (i).trim();
    }

    return {};
}
} // namespace

juce::String DrumKitNames::soundFor (const CompositionNode& node, const KalvoProject& project, int note)
{
    // A kit without a name for the note does not end the search.
    for (const auto& connection : node.outputConnections)
        if (auto* target = project.findNode (connection.targetId))
            if (auto* plugin = target->asPluginNode())
                if (const auto name = soundOfKit (plugin->getPlugin(), note); name.isNotEmpty())
                    return name;

    return {};
}

} // namespace kalvo
