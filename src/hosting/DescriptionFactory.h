#pragma once

#include "hosting/ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce::juce_clap_helpers
{

/** Walks the descriptors of one module's plug-in factory and hands each usable
    one, as a JUCE description, to addDescription. */
class DescriptionFactory
{
public:
    explicit DescriptionFactory (const clap_plugin_factory* factory) : pluginFactory (factory) {}
    virtual ~DescriptionFactory() = default;

    /** Fails with "Invalid CLAP plugin factory" without a usable factory; a failed
        addDescription ends the walk and is returned. At most 1024 descriptors. */
    Result listDescriptions (const File& moduleFile);

    virtual Result addDescription (PluginDescription&) = 0;

private:
    const clap_plugin_factory* pluginFactory;

    JUCE_DECLARE_NON_COPYABLE (DescriptionFactory)
};

} // namespace juce::juce_clap_helpers
