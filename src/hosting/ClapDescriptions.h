#pragma once

#include "hosting/ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce::juce_clap_helpers
{

/** Most descriptors a module's factory is asked for. */
inline constexpr uint32_t maxDescriptorsPerModule = 1024;

/** The id hash that links a saved description to a descriptor of the module:
    h = h * 31 + c over the id's bytes read as signed 8-bit values, wrapping in 32 bits. */
int clapIdHash (const char* id) noexcept;

/** A null text reads as empty. */
String clapText (const char* text);

/** False for a null descriptor and one whose id or name is null or empty. */
bool isUsableDescriptor (const clap_plugin_descriptor* descriptor) noexcept;

/** True when one of the descriptor's feature strings equals the feature. */
bool hasFeature (const clap_plugin_descriptor& descriptor, const char* feature) noexcept;

/** The JUCE description of one plug-in of a module. */
PluginDescription fillDescriptionFromDescriptor (const File& moduleFile, const clap_plugin_descriptor& descriptor,
                                                 int numInputChannels, int numOutputChannels);

/** Runs a function on the message thread and waits for it; runs it at once when
    called there or when no message manager exists. */
void callOnMessageThreadAndWait (std::function<void()> function);

} // namespace juce::juce_clap_helpers
