#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo::engine
{

class Edit;

/** What a plug-in factory gets: the edit, the plug-in's state, and whether it is new or restored. */
struct PluginCreationInfo
{
    Edit& edit;
    juce::ValueTree state;
    bool isNewPlugin = true;
};

} // namespace kalvo::engine
