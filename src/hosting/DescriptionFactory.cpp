/*
 * Walks a factory's descriptors by index and passes each usable one on, stopping at the first
 * failure.
 */
#include "hosting/DescriptionFactory.h"

#include "hosting/ClapDescriptions.h"

namespace juce::juce_clap_helpers
{

Result DescriptionFactory::listDescriptions (const File& moduleFile)
{
    if (pluginFactory == nullptr || pluginFactory->get_plugin_count == nullptr
        || pluginFactory->get_plugin_descriptor == nullptr)
        return Result::fail ("Invalid CLAP plugin factory");

    // Caps the count the module reports: 5000 becomes 1024.
    const auto count = jmin (pluginFactory->get_plugin_count (pluginFactory), maxDescriptorsPerModule);

    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* descriptor = pluginFactory->get_plugin_descriptor (pluginFactory, i);

        if (! isUsableDescriptor (descriptor))
            continue;

        // No plug-in is created here, so the description gets 2 inputs and 2 outputs whatever the
        // plug-in really has.
        auto description = fillDescriptionFromDescriptor (moduleFile, *descriptor, 2, 2);
        auto result = addDescription (description);

        if (result.failed())
            return result;
    }

    return Result::ok();
}

} // namespace juce::juce_clap_helpers
