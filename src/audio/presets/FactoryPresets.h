#pragma once

#include "engine/Plugin.h"

#include <juce_core/juce_core.h>

namespace kalvo
{

/** The factory presets of the built-in instruments and effects by internal type
    id: "quadrel" 10, "tabora" and "lirune" 12, "filter" 10, "dromko" and the
    other effects 8; 0 for any other id (among them "marzel"). */
int getFactoryPresetCount (const juce::String& typeId);

/** The names of a built-in effect's factory presets in menu order; empty for any other id. */
juce::StringArray getEffectPresetNames (const juce::String& typeId);

/** Applies preset index of that type to the plug-in; false when the index is out
    of range or the plug-in is not of the class the id belongs to. Effects set
    their automatable parameters with notification, or their stored settings.
    Message thread. */
bool applyFactoryPreset (engine::Plugin* plugin, const juce::String& typeId, int index);

} // namespace kalvo
