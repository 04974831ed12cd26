#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** One entry of the preset library: the metadata of a ".klp" file. */
struct PresetInfo
{
    juce::String name, category;
    juce::String subcategory; // not filled by the preset manager
    juce::String author, description;
    juce::StringArray tags;
    bool favorite = false, isFactory = false;
    juce::File file;
    int nodeType = 0;
    juce::String internalType, transformerType;
    juce::String pluginIdentifier;
};

} // namespace kalvo
