#include "base/AppDataDirectory.h"
#include "platform/LaunchLock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kalvo;

TEST (LaunchLock, OneLaunchAtATimeHoldsTheLockOfItsOwnFolder)
{
    juce::TemporaryFile folder;
    const auto file = folder.getFile().getChildFile ("Kalvo").getChildFile ("launch.lock");
    const auto other = folder.getFile().getChildFile ("Other").getChildFile ("launch.lock");
    constexpr int briefMs = 50; // a held lock is never given, however long one waits

    {
        LaunchLock first (file, briefMs);
        ASSERT_TRUE (first.isLocked());
        EXPECT_FALSE (first.isHeldElsewhere());

        struct stat info
        {
        };
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0600u);

        for (const int timeoutMs : { 0, briefMs })
        {
            const LaunchLock second (file, timeoutMs);
            EXPECT_FALSE (second.isLocked()) << "held by the first";
            EXPECT_TRUE (second.isHeldElsewhere());
            EXPECT_TRUE (second.getFailure().isEmpty());
        }
        EXPECT_TRUE (LaunchLock (other, briefMs).isLocked()) << "another user's folder";

        first.release();
        EXPECT_FALSE (first.isLocked());
        EXPECT_TRUE (LaunchLock (file, 0).isLocked());
    }

    EXPECT_EQ (LaunchLock::getDefaultLockFile().getParentDirectory(), getAppDataDirectory());
    EXPECT_EQ (LaunchLock::getDefaultInstanceLockFile().getParentDirectory(), getAppDataDirectory());
    folder.getFile().deleteRecursively();
}

TEST (LaunchLock, ALockFileThatCannotBeOpenedIsNeitherHeldNorHeldElsewhere)
{
    juce::TemporaryFile blocker;
    ASSERT_TRUE (blocker.getFile().replaceWithText ("a file, not a folder"));

    const LaunchLock lock (blocker.getFile().getChildFile ("launch.lock"), 0);
    EXPECT_FALSE (lock.isLocked());
    EXPECT_FALSE (lock.isHeldElsewhere());
    EXPECT_FALSE (lock.getFailure().isEmpty());
}
