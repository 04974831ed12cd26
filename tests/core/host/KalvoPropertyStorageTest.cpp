#include "base/AppDataDirectory.h"
#include "core/host/KalvoPropertyStorage.h"
#include "support/ChildProcessHelpers.h"
#include "support/HostileXml.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST (KalvoPropertyStorage, SettingsAndCachesLiveInTheApplicationFolder)
{
    juce::TemporaryFile tempHome;
    auto home = tempHome.getFile();
    home.createDirectory();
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

    EXPECT_TRUE (getAppDataDirectory().getChildFile ("Settings.xml").loadFileAsString().contains ("answer"));
    home.deleteRecursively();
}

TEST (KalvoPropertyStorage, ASettingsFileTheXmlParserCannotSafelyReadIsSetAsideAndTheDefaultsUsed)
{
    juce::TemporaryFile tempHome;
    auto home = tempHome.getFile();
    test::ScopedEnvironmentVariable configVariable { "XDG_CONFIG_HOME",
                                                     home.getChildFile (".config").getFullPathName() };
    const auto settings = getAppDataDirectory().getChildFile ("Settings.xml");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());

    for (const auto& document : test::hostileXmlDocuments ("PROPERTIES", {}, "<VALUE name=\"answer\" val=\"42\"/>"))
    {
        SCOPED_TRACE (document.name);
        ASSERT_TRUE (settings.replaceWithText (document.text));
        auto answer = std::make_shared<int> (0);
        ASSERT_TRUE (test::returnsWithin (test::childProcessWaitMs, [answer]
                                          { *answer = (int) KalvoPropertyStorage().getProperty ("answer", 7); }));
        EXPECT_EQ (*answer, 7);
        EXPECT_TRUE (settings.getSiblingFile ("Settings.xml.unreadable").existsAsFile());
    }

    home.deleteRecursively();
}
