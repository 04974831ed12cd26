/*
 * Keeps the temporary folder and its stored setting in step: construction adopts a stored absolute
 * path that exists or can be created, and otherwise takes the storage's default.
 */
#include "engine/TemporaryFileManager.h"

#include "engine/Engine.h"
#include "base/Logger.h"

namespace kalvo::engine
{

static const char* const tempDirectoryKey = "tempDirectory";

TemporaryFileManager::TemporaryFileManager (Engine& e) : engine (e)
{
    auto stored = engine.getPropertyStorage().getProperty (tempDirectoryKey).toString();

    if (stored.isNotEmpty() && juce::File::isAbsolutePath (stored))
    {
        tempDir = juce::File (stored);

        if (tempDir.isDirectory() || tempDir.createDirectory())
            return;

        KALVO_LOG_WARN ("Temporary folder %s cannot be created - using the default", stored.toRawUTF8());
    }

    // Reached when no usable path was stored; this also removes the setting, so a rejected path is
    // not tried again.
    useDefaultTempDirectory();
}

bool TemporaryFileManager::setTempDirectory (const juce::File& newFolder)
{
    // Checked before anything is assigned, so a failure leaves the old folder and setting in
    // place.
    if (! newFolder.isDirectory() && ! newFolder.createDirectory())
        return false;

    tempDir = newFolder;
    engine.getPropertyStorage().setProperty (tempDirectoryKey, tempDir.getFullPathName());
    return true;
}

void TemporaryFileManager::useDefaultTempDirectory()
{
    tempDir = engine.getPropertyStorage().getDefaultTemporaryFolder();
    tempDir.createDirectory();
    engine.getPropertyStorage().removeProperty (tempDirectoryKey);
}

} // namespace kalvo::engine
