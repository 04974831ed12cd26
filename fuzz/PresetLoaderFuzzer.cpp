// libFuzzer target: any bytes as a ".klp" preset, read for the library and
// applied to a new node of the kind it names (which runs that node's reader on
// the preset's state), then written out again.
#include "FuzzEnvironment.h"

#include "base/BoundedXml.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "core/presets/PresetManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& environment = kalvo::fuzz::FuzzEnvironment::get();
    static kalvo::PresetManager manager (environment.folder.getChildFile ("Presets"));

    const auto text = kalvo::BoundedXml::textOf (data, std::min (size, (std::size_t) 1 << 30));
    const auto info = kalvo::PresetManager::readPresetInfoFromText (text);

    auto node = kalvo::NodeFactory::getDefault()
                    .create (juce::ValueTree (
                        "CompositionNode", { { "type", info.nodeType }, { "transformerType", info.transformerType } }))
                    .node;

    if (node == nullptr)
        node = std::make_unique<kalvo::Pattern>();

    if (auto* plugin = node->asPluginNode())
    {
        plugin->internalType = info.internalType;
        plugin->pluginIdentifier = info.pluginIdentifier;
    }

    if (manager.applyPresetTextToNode (text, info, node.get()).wasOk())
        node->saveState();

    return 0;
}
