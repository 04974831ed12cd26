/*
 * Checks the file lock that lets one launch at a time go ahead. A LaunchLock tries to take its
 * file when it is constructed and then is locked, held elsewhere, or failed with a reason in
 * getFailure(). The competing locks here live in one process, so a lock has to belong to its
 * object and not merely to the process. It is given up by release() or at the end of the object's
 * life.
 */
#include "base/AppDataDirectory.h"
#include "platform/LaunchLock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kalvo;

TEST (LaunchLock, OneLaunchAtATimeHoldsTheLockOfItsOwnFolder)
{
    juce::TemporaryFile folder;
    // None of these folders exists yet; taking the lock has to create them.
    const auto file = folder.getFile().getChildFile ("Kalvo").getChildFile ("launch.lock");
    const auto other = folder.getFile().getChildFile ("Other").getChildFile ("launch.lock");
    constexpr int briefMs = 50; // a held lock is never given, however long one waits

    {
        LaunchLock first (file, briefMs);
        ASSERT_TRUE (first.isLocked());
        EXPECT_FALSE (first.isHeldElsewhere());

        // The keyword struct is needed because the function stat has the same name.
        struct stat info
        {
        };
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        // The mask removes the file type bits. What is left must be 0600: the owner may read and
        // write, others nothing.
        EXPECT_EQ (info.st_mode & 0777, 0600u);

        // With 0 the lock is tried without waiting, with 50 ms it waits in vain; both must end in
        // the same state.
        for (const int timeoutMs : { 0, briefMs })
        {
            const LaunchLock second (file, timeoutMs);
            EXPECT_FALSE (second.isLocked()) << "held by the first";
            EXPECT_TRUE (second.isHeldElsewhere());
            EXPECT_TRUE (second.getFailure().isEmpty());
        }
        // The temporary lock is gone at the end of the statement and holds nothing afterwards.
        EXPECT_TRUE (LaunchLock (other, briefMs).isLocked()) << "another user's folder";

        first.release();
        EXPECT_FALSE (first.isLocked());
        // The object named first still exists here, so it is release() and not its destructor that
        // has freed the file.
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

    // The parent of this path is a plain file, so opening fails for a reason other than another
    // holder, and only getFailure() tells so.
    const LaunchLock lock (blocker.getFile().getChildFile ("launch.lock"), 0);
    EXPECT_FALSE (lock.isLocked());
    EXPECT_FALSE (lock.isHeldElsewhere());
    EXPECT_FALSE (lock.getFailure().isEmpty());
}

TEST (LaunchLock, ALinkInThePlaceOfTheLockFileIsRefusedAndNeverFollowed)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto lockFile = folder.getFile().getChildFile ("instance.lock");
    const auto existing = folder.getFile().getChildFile ("notes.txt");
    ASSERT_TRUE (existing.replaceWithText ("the user's own"));

    struct Case
    {
        const char* what;
        juce::File target;
    };
    const Case cases[] = {
        { "a dangling link", folder.getFile().getChildFile ("made-by-kalvo") },
        { "a link to a file of the user's", existing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // symlink fails if the name is taken, so the link of the previous case has to go first.
        lockFile.deleteFile();
        ASSERT_EQ (::symlink (c.target.getFullPathName().toRawUTF8(), lockFile.getFullPathName().toRawUTF8()), 0);
        // False for the dangling link and true for the other. The same answer afterwards shows
        // that the target was neither created nor removed.
        const bool targetExisted = c.target.exists();

        const LaunchLock lock (lockFile, 0);
        EXPECT_FALSE (lock.isLocked());
        EXPECT_FALSE (lock.isHeldElsewhere());
        EXPECT_EQ (lock.getFailure(), "it is a symbolic link, which is not followed");
        EXPECT_EQ (c.target.exists(), targetExisted);
        EXPECT_TRUE (lockFile.isSymbolicLink());
    }
    EXPECT_EQ (existing.loadFileAsString(), "the user's own");
    EXPECT_FALSE (folder.getFile().getChildFile ("made-by-kalvo").exists());
    folder.getFile().deleteRecursively();
}
