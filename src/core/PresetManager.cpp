/*
 * Creates the presets folder on construction and, on each scan, rebuilds the list of preset files
 * from it.
 */
#include "core/PresetManager.h"

#include "base/Logger.h"

namespace kalvo
{

PresetManager::PresetManager (const juce::File& presetsFolder) : folder (presetsFolder)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        KALVO_LOG_WARN ("Cannot create the presets folder %s", folder.getFullPathName().toRawUTF8());
}

void PresetManager::scanPresets()
{
    // Clearing first means that a missing folder gives an empty list, not the previous one.
    presetFiles.clear();

    if (folder.isDirectory())
    {
        for (const auto& file :
             folder.findChildFiles (juce::File::findFiles, true, juce::String ("*") + presetFileExtension))
        {
            // Opened only to test that the file can be read; its content is not.
            juce::FileInputStream stream (file);

            if (stream.openedOk())
                presetFiles.add (file);
        }

        presetFiles.sort();
    }

    KALVO_LOG_INFO ("PresetManager: scanned %d presets", presetFiles.size());
}

} // namespace kalvo
