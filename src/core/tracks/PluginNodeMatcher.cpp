/*
 * Pairs saved plug-in nodes with live plug-ins by trying the strictest comparison on all the nodes
 * before loosening it. match() runs the passes and remembers which plug-ins are taken, while
 * accepts() judges one node against one plug-in, splitting both identifiers for the passes after
 * the first. Nothing is kept between calls.
 */
#include "core/tracks/PluginNodeMatcher.h"

#include "composition/plugins/PluginNode.h"
#include "engine/plugins/ExternalPlugin.h"

#include <set>

namespace kalvo
{

const char* PluginNodeMatcher::describe (Pass pass) noexcept
{
    switch (pass)
    {
        case Pass::identifier: return "identifier";
        case Pass::formatNameUid: return "format/name/uid";
        case Pass::nameUid: return "name/uid";
        case Pass::nameFormat: return "name/format";
        case Pass::name: return "name";
    }

    return "";
}

PluginNodeMatcher::IdentifierParts PluginNodeMatcher::splitPluginIdentifier (const juce::String& identifier)
{
    // Hash and unique id are cut from the right and the format from the left, so dashes inside a
    // name survive: "VST3-My-Synth-1a2b-3c4d" gives VST3, My-Synth and 3c4d.
    const auto a = identifier.upToLastOccurrenceOf ("-", false, false);

    if (a.isEmpty())
        return {};

    const auto b = a.upToLastOccurrenceOf ("-", false, false);

    // JUCE returns the whole string when no dash is found, so the test for a dash left in b is
    // what turns short identifiers away: "VST3-Synth-1a2b" leaves b as "VST3".
    if (b.isEmpty() || ! b.containsChar ('-'))
        return {};

    return { b.upToFirstOccurrenceOf ("-", false, false), b.fromFirstOccurrenceOf ("-", false, false),
             identifier.fromLastOccurrenceOf ("-", false, false) };
}

juce::String PluginNodeMatcher::getIdentifierOf (engine::Plugin& plugin)
{
    if (auto* external = kindCast<engine::ExternalPlugin> (&plugin))
        return external->getPluginDescription().createIdentifierString();

    return {};
}

bool PluginNodeMatcher::accepts (Pass pass, const juce::String& saved, bool nodeIsBuiltIn, engine::Plugin& plugin)
{
    const auto isExternal = isKind<engine::ExternalPlugin> (&plugin);

    if (pass == Pass::identifier)
    {
        if (nodeIsBuiltIn)
            return plugin.getPluginType() == saved;

        return isExternal && getIdentifierOf (plugin) == saved;
    }

    // Built-in nodes can match in the identifier pass only.
    if (nodeIsBuiltIn || ! isExternal)
        return false;

    const auto wanted = splitPluginIdentifier (saved);
    const auto found = splitPluginIdentifier (getIdentifierOf (plugin));

    // Identifiers that can't be split have empty names, which would otherwise compare equal and
    // pair unrelated plug-ins.
    if (wanted.name.isEmpty() || found.name.isEmpty() || wanted.name != found.name)
        return false;

    switch (pass)
    {
        case Pass::formatNameUid: return wanted.format == found.format && wanted.uid == found.uid;
        case Pass::nameUid: return wanted.uid == found.uid;
        case Pass::nameFormat: return wanted.format == found.format;
        case Pass::name: return true;
        case Pass::identifier: break;
    }

    return false;
}

std::vector<PluginNodeMatcher::Match> PluginNodeMatcher::match (const std::vector<PluginNode*>& nodes,
                                                                const juce::Array<engine::AudioTrack*>& tracks,
                                                                std::vector<PluginNode*>& unmatched)
{
    std::vector<Match> matches;
    // Claims outlast a pass: if the first node fits a plug-in by name only and the second fits it
    // exactly, the second gets it in the identifier pass.
    std::set<const engine::Plugin*> claimed;
    unmatched.clear();

    for (auto* node : nodes)
        if (node != nullptr && node->pluginIdentifier.isNotEmpty())
            unmatched.push_back (node);

    for (auto pass : { Pass::identifier, Pass::formatNameUid, Pass::nameUid, Pass::nameFormat, Pass::name })
    {
        std::vector<PluginNode*> stillUnmatched;

        for (auto* node : unmatched)
        {
            const auto builtIn = node->internalType.isNotEmpty();
            auto found = false;

            for (auto* track : tracks)
            {
                for (auto* plugin : track->pluginList)
                {
                    if (claimed.count (plugin) != 0 || ! accepts (pass, node->pluginIdentifier, builtIn, *plugin))
                        continue;

                    claimed.insert (plugin);
                    matches.push_back ({ node, plugin, track, pass });
                    found = true;
                    break;
                }

                // The inner break leaves just this track's plug-ins; the flag ends the search over
                // tracks.
                if (found)
                    break;
            }

            if (! found)
                stillUnmatched.push_back (node);
        }

        unmatched = std::move (stillUnmatched);
    }

    return matches;
}

} // namespace kalvo
