#pragma once

#include "engine/Plugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kalvo::engine
{

class Edit;

/** Makes the plug-ins of one edit. Message thread. */
class PluginCache
{
public:
    explicit PluginCache (Edit&);

    /** A new plug-in of a type; "vst" (any hosted format) needs the description.
        Null when the type is unknown or a hosted plug-in cannot be found. */
    Plugin::Ptr createNewPlugin (const juce::String& type, const juce::PluginDescription& description);

    /** A plug-in from a saved state (its "type" property); null when the type is unknown. */
    Plugin::Ptr createPluginFromState (const juce::ValueTree& state);

private:
    Edit& edit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCache)
};

} // namespace kalvo::engine
