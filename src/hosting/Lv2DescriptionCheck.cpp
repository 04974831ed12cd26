/*
 * Loads the bundles into a private lilv world and reads the port indices as plain statements,
 * before anything asks lilv for a port. The plug-in's data files must be loaded first, which the
 * name lookup brings about; the two node searches then find its ports and their indices. The first
 * index that checkIndex refuses ends the search, and its text goes back to the caller.
 */
#include "hosting/Lv2DescriptionCheck.h"

#include <lilv/lilv.h>

#include <memory>

namespace kalvo::Lv2DescriptionCheck
{

namespace
{
const char* const portUri = "http://lv2plug.in/ns/lv2core#port";
const char* const indexUri = "http://lv2plug.in/ns/lv2core#index";

struct WorldFree
{
    void operator() (LilvWorld* w) const noexcept { lilv_world_free (w); }
};

struct NodeFree
{
    void operator() (LilvNode* n) const noexcept { lilv_node_free (n); }
};

struct NodesFree
{
    void operator() (LilvNodes* n) const noexcept { lilv_nodes_free (n); }
};

using Node = std::unique_ptr<LilvNode, NodeFree>;
using Nodes = std::unique_ptr<LilvNodes, NodesFree>;

/** Why the stated index is unusable; empty when it is a plain number within the limit. */
juce::String checkIndex (const juce::String& text)
{
    const auto digits = text.trim();

    // The length limit comes before the conversion, so at most ten digits are parsed and the value
    // cannot overflow 64 bits. "65535" passes, "65536" is too large, and "-1" or "1.5" fails on a
    // character that is no digit.
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 10
        || digits.getLargeIntValue() > maxPortIndex)
        return "it gives a port the index " + digits + " (Kalvo reads indices from 0 to " + juce::String (maxPortIndex)
               + ")";

    return {};
}
} // namespace

juce::String findUnsafePorts (const juce::String& pluginUri, const juce::FileSearchPath& locations)
{
    // Declared before the nodes, so it is destroyed after them; lilv nodes must not outlive their
    // world.
    const std::unique_ptr<LilvWorld, WorldFree> world (lilv_world_new());

    if (world == nullptr)
        return {};

    const Node path (lilv_new_string (world.get(), locations.toStringWithSeparator (":").toRawUTF8()));
    lilv_world_set_option (world.get(), LILV_OPTION_LV2_PATH, path.get());
    lilv_world_load_all (world.get());

    const Node uri (lilv_new_uri (world.get(), pluginUri.toRawUTF8()));
    const auto* plugin =
        uri != nullptr ? lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri.get()) : nullptr;

    if (plugin == nullptr)
        return {};

    // Its data files, without its ports.
    Node name (lilv_plugin_get_name (plugin));

    const Node port (lilv_new_uri (world.get(), portUri)), index (lilv_new_uri (world.get(), indexUri));
    const Nodes ports (lilv_world_find_nodes (world.get(), uri.get(), port.get(), nullptr));

    LILV_FOREACH (nodes, p, ports.get())
    {
        // A port may state more than one index, so each one found is checked.
        const Nodes indices (
            lilv_world_find_nodes (world.get(), lilv_nodes_get (ports.get(), p), index.get(), nullptr));

        LILV_FOREACH (nodes, i, indices.get())
        if (const auto reason = checkIndex (lilv_node_as_string (lilv_nodes_get (indices.get(), i)));
            reason.isNotEmpty())
            return reason;
    }

    return {};
}

} // namespace kalvo::Lv2DescriptionCheck
