#pragma once

#include "engine/AudioTrack.h"
#include "engine/Plugin.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo
{

class PluginNode;

/** Finds, for plug-in nodes restored from a saved tree, the plug-ins on the
    edit's tracks they stand for. Five passes run in order, each over the nodes
    still unmatched in list order, each node taking the first plug-in (tracks
    in order, each track's plug-ins in order) that no earlier match claimed:
    the exact identifier (or, for a built-in node, the plug-in type), then
    format, name and unique id, then name and unique id, then name and format,
    then the name alone. Every comparison is exact.

    Threads: message thread; it only reads nodes and plug-ins.
*/
class PluginNodeMatcher
{
public:
    enum class Pass
    {
        identifier,
        formatNameUid,
        nameUid,
        nameFormat,
        name
    };

    /** "identifier", "format/name/uid", "name/uid", "name/format", "name". */
    static const char* describe (Pass) noexcept;

    /** Format, name and unique id of an identifier string ("format-name-hash-uid");
        all empty when it has fewer than three dashes. */
    struct IdentifierParts
    {
        juce::String format, name, uid;
    };

    static IdentifierParts splitPluginIdentifier (const juce::String& identifier);

    /** The identifier a hosted plug-in's description gives, or empty for a built-in one. */
    static juce::String getIdentifierOf (engine::Plugin&);

    /** Whether the pass accepts the plug-in for a node saved with that identifier. */
    static bool accepts (Pass, const juce::String& savedIdentifier, bool nodeIsBuiltIn, engine::Plugin&);

    struct Match
    {
        PluginNode* node;
        engine::Plugin::Ptr plugin;
        engine::AudioTrack* track;
        Pass pass;
    };

    /** Matches the nodes that have a saved identifier; the rest go to unmatched, in list order. */
    static std::vector<Match> match (const std::vector<PluginNode*>& nodes,
                                     const juce::Array<engine::AudioTrack*>& tracks,
                                     std::vector<PluginNode*>& unmatched);
};

} // namespace kalvo
