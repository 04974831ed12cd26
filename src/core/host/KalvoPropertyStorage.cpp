/*
 * Places both of the engine's folders in one application data directory: the cache folder defers
 * to the preferences folder, which creates the directory when it is missing.
 */
#include "core/host/KalvoPropertyStorage.h"

#include "base/AppDataDirectory.h"

namespace kalvo
{

KalvoPropertyStorage::KalvoPropertyStorage (const juce::String& applicationName)
    : engine::PropertyStorage (applicationName)
{
}

juce::File KalvoPropertyStorage::getAppCacheFolder() { return getAppPrefsFolder(); }

juce::File KalvoPropertyStorage::getAppPrefsFolder()
{
    auto folder = getAppDataDirectory();

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

} // namespace kalvo
