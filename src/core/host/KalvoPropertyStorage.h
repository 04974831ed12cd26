#pragma once

#include "engine/PropertyStorage.h"

namespace kalvo
{

/** Where Kalvo's engines keep their files: everything in the application folder.
    The engine's "Settings.xml" (device state, temporary-folder choice, known
    plug-ins) lies there, and its default temporary folder is "Temporary" inside it.
    Message thread. */
class KalvoPropertyStorage : public engine::PropertyStorage
{
public:
    explicit KalvoPropertyStorage (const juce::String& applicationName = "Kalvo");

    /** The same folder as the preferences folder. */
    juce::File getAppCacheFolder() override;

    /** The application folder, created when missing (a folder that cannot be made is
        still answered; settings then silently fail to save). */
    juce::File getAppPrefsFolder() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvoPropertyStorage)
};

} // namespace kalvo
