#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kalvo::engine
{

/** JUCE's LV2 format, remembering every folder it has been asked to search. An
    LV2 plug-in is named by a URI, not by its bundle's path, so a scan worker that
    reads the plug-in in a process of its own is told these folders too: without
    them it would know only the default ones. Any thread (a scan searches on its own). */
class LV2ScanFormat : public juce::LV2PluginFormat
{
public:
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath& directoriesToSearch, bool recursive,
                                             bool allowAsync) override;

    /** The default locations and every folder searched since, each once. */
    juce::FileSearchPath getSearchedLocations();

private:
    juce::CriticalSection lock;
    juce::FileSearchPath searched;
};

} // namespace kalvo::engine
