#pragma once

#include <juce_core/juce_core.h>

namespace kalvo::test
{

/** Writes a preset file under folder with only metadata (plus extra attributes) and a small node state. */
inline juce::File writeMetadataPreset (const juce::File& folder, const juce::String& path, const juce::String& name,
                                       const juce::String& category, const juce::String& extra = {})
{
    const auto file = folder.getChildFile (path);
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<KalvoPreset><Metadata name=\"" + name + "\" category=\"" + category + "\" " + extra
                          + "/><NodeState type=\"0\"/></KalvoPreset>");
    return file;
}

} // namespace kalvo::test
