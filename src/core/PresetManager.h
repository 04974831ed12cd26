#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** The library of node presets: the ".klp" files under the presets folder.
    Owned by the engine host. Message thread. */
class PresetManager
{
public:
    /** Keeps the folder and creates it (with its parents) when missing; never fails:
        a folder that cannot be made leaves an empty library. */
    explicit PresetManager (const juce::File& presetsFolder);
    virtual ~PresetManager() = default;

    /** Rebuilds the list from every ".klp" file under the folder, recursively;
        unreadable files are skipped. */
    virtual void scanPresets();

    const juce::File& getPresetsFolder() const noexcept { return folder; }
    const juce::Array<juce::File>& getPresetFiles() const noexcept { return presetFiles; }
    int getNumPresets() const noexcept { return presetFiles.size(); }

    static constexpr const char* presetFileExtension = ".klp";

private:
    juce::File folder;
    juce::Array<juce::File> presetFiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

} // namespace kalvo
