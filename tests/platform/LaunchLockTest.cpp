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

        struct stat info
        {
        };
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0600u);

        EXPECT_FALSE (LaunchLock (file, briefMs).isLocked()) << "held by the first";
        EXPECT_TRUE (LaunchLock (other, briefMs).isLocked()) << "another user's folder";

        first.release();
        EXPECT_FALSE (first.isLocked());
        EXPECT_TRUE (LaunchLock (file, briefMs).isLocked());
    }

    EXPECT_EQ (LaunchLock::getDefaultLockFile().getParentDirectory(), getAppDataDirectory());
    folder.getFile().deleteRecursively();
}
