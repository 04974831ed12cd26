#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

namespace engine
{
class Plugin;
}

/** The built-in presets and the randomiser of each built-in effect kind
    ("reverb", "delay", "eq", "compressor", "chorus", "phaser", "filter",
    "utility"). Each works on the plug-in only when it is of the kind's class;
    otherwise it writes nothing. Message thread. */
struct InternalEffectPresets
{
    /** Whether the plug-in is of the class that plays the kind. */
    static bool isPluginOfKind (const engine::Plugin* plugin, const juce::String& kind);

    /** The kind's preset names in menu order; empty for an unknown kind. */
    static juce::StringArray getNames (const juce::String& kind);

    /** Writes the preset row; false (nothing written) for another class or an index out of range. */
    static bool apply (engine::Plugin* plugin, const juce::String& kind, int index);

    /** Writes random values within the kind's musical ranges; false when nothing was written. */
    static bool randomize (engine::Plugin* plugin, const juce::String& kind, juce::Random& random);
};

} // namespace kalvo
