/*
 * Points the home and config variables at a throwaway folder, then checks that settings, caches
 * and temporary files all land under the application data directory.
 */
#include "base/AppDataDirectory.h"
#include "core/host/KalvoPropertyStorage.h"
#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST (KalvoPropertyStorage, SettingsAndCachesLiveInTheApplicationFolder)
{
    juce::TemporaryFile tempHome;
    auto home = tempHome.getFile();
    home.createDirectory();
    // Both variables are set before the storage is built, so folder lookups made from here on see
    // the temporary home.
    test::ScopedEnvironmentVariable homeVariable { "HOME", home.getFullPathName() };
    test::ScopedEnvironmentVariable configVariable { "XDG_CONFIG_HOME",
                                                     home.getChildFile (".config").getFullPathName() };

    {
        KalvoPropertyStorage storage;
        EXPECT_EQ (storage.getApplicationName(), "Kalvo");
        EXPECT_EQ (storage.getAppPrefsFolder(), getAppDataDirectory());
        EXPECT_TRUE (getAppDataDirectory().isDirectory());
        EXPECT_EQ (storage.getAppCacheFolder(), storage.getAppPrefsFolder());
        EXPECT_EQ (storage.getDefaultTemporaryFolder(), getAppDataDirectory().getChildFile ("Temporary"));

        storage.setProperty ("answer", 42);
    }

    // The storage went out of scope above, so a save made as late as its destruction is on disk by
    // now.
    EXPECT_TRUE (getAppDataDirectory().getChildFile ("Settings.xml").loadFileAsString().contains ("answer"));
    home.deleteRecursively();
}
