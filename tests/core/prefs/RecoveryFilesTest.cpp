/*
 * Checks where recovery files are put, how they are found again, what is offered at start-up and
 * when the next one is due. fileFor picks the file for a project, write stores it with a record of
 * its project, findPending lists what was left, and RecoveryOffer::decide turns an entry and a
 * preset answer into a choice. RecoverySchedule stands apart from the disk and works from the
 * change counts and times passed in.
 */
#include "core/prefs/RecoveryFiles.h"
#include "core/prefs/RecoveryOffer.h"
#include "core/prefs/RecoverySchedule.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
class RecoveryFilesTest : public ::testing::Test
{
protected:
    juce::TemporaryFile homeName;
    juce::File home = homeName.getFile();
    PortablePaths paths { { home.getChildFile ("Documents"), home.getChildFile ("Documents/Kalvo"),
                            home.getChildFile (".config/Kalvo") } };
    RecoveryFiles recovery { home.getChildFile (".config/Kalvo/recovery") };

    void TearDown() override { home.deleteRecursively(); }

    // The file has to be on disk, as fileFor treats a project file that does not exist as
    // untitled.
    juce::File makeFile (const juce::String& relative, const juce::String& text = "<KalvoProject/>")
    {
        const auto file = home.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }
};
} // namespace

TEST_F (RecoveryFilesTest, NamesAreTheHexOfJucesSixtyFourBitStringHash)
{
    for (const juce::String text : { "$DOCS/x.klv", "/home/u/Songs/Üben.klv", "a", "" })
    {
        SCOPED_TRACE (text);
        // JUCE's own hash gives the expected name, so a difference in either the hash or the hex
        // form shows, also for text outside ASCII.
        const auto expected = juce::String::toHexString ((juce::int64) text.hashCode64()).toLowerCase();
        EXPECT_EQ (RecoveryFiles::hashName (text), expected.isEmpty() ? "0" : expected);
    }

    // 'a' is 97; "ab" is 97 * 101 + 98 = 9895 = 0x26a7.
    EXPECT_EQ (RecoveryFiles::hashName ("ab"), "26a7");
}

TEST_F (RecoveryFilesTest, TheFileIsNamedAfterThePortablePathFirstAndTheFullPathSecond)
{
    const auto song = makeFile ("Documents/Kalvo/Song.klv");
    const auto folder = recovery.getFolder();
    const auto portable = folder.getChildFile (RecoveryFiles::hashName ("$KALVODOCS/Song.klv") + ".klv.recovery");
    const auto absolute = folder.getChildFile (RecoveryFiles::hashName (song.getFullPathName()) + ".klv.recovery");

    EXPECT_EQ (recovery.fileFor (juce::File(), paths), folder.getChildFile ("untitled.klv.recovery"));
    EXPECT_EQ (recovery.fileFor (home.getChildFile ("gone.klv"), paths), folder.getChildFile ("untitled.klv.recovery"));
    EXPECT_EQ (recovery.fileFor (song, paths), portable);

    // With no recovery file on disk the portable name was given above. An existing file under the
    // full path is preferred to that, and once both exist the portable one wins.
    folder.createDirectory();
    absolute.replaceWithText ("old");
    EXPECT_EQ (recovery.fileFor (song, paths), absolute);

    portable.replaceWithText ("new");
    EXPECT_EQ (recovery.fileFor (song, paths), portable);
}

TEST_F (RecoveryFilesTest, WrittenFilesAreFoundNewestFirstWithTheirProjectAndDiscardedWhole)
{
    const auto song = makeFile ("Documents/Song.klv");
    const auto untitled = recovery.fileFor (juce::File(), paths);
    const auto forSong = recovery.fileFor (song, paths);

    ASSERT_TRUE (recovery.write (untitled, "<KalvoProject a=\"1\"/>", juce::File(), paths));
    ASSERT_TRUE (recovery.write (forSong, "<KalvoProject b=\"2\"/>", song, paths));
    // Both files were written at nearly the same moment, so the times are set apart to make the
    // order certain.
    untitled.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5));

    const auto pending = recovery.findPending (paths);
    ASSERT_EQ (pending.size(), 2u);
    EXPECT_EQ (pending[0].recoveryFile, forSong);
    EXPECT_EQ (pending[0].projectFile, song);
    EXPECT_EQ (forSong.loadFileAsString(), "<KalvoProject b=\"2\"/>");
    EXPECT_EQ (pending[1].recoveryFile, untitled);
    EXPECT_EQ (pending[1].projectFile, juce::File());

    // A recovery file has a record of its project beside it. Discarding takes both, so four files
    // become two.
    RecoveryFiles::discard (forSong);
    EXPECT_EQ (recovery.findPending (paths).size(), 1u);
    EXPECT_EQ (recovery.getFolder().findChildFiles (juce::File::findFiles, false).size(), 2); // untitled and its origin
}

TEST_F (RecoveryFilesTest, TheStartUpChoiceFollowsTheFileItsProjectAndThePresetAnswer)
{
    const auto song = makeFile ("Documents/Song.klv");
    const auto recent = recovery.fileFor (song, paths);
    ASSERT_TRUE (recovery.write (recent, "<KalvoProject/>", song, paths));
    // Ten minutes back makes the project older than the recovery file just written, and newer than
    // the stale one, which is set back an hour below.
    song.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (10));

    const auto stale = recovery.fileFor (juce::File(), paths);
    ASSERT_TRUE (recovery.write (stale, "<KalvoProject/>", song, paths));
    stale.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));

    const auto empty = recovery.getFolder().getChildFile ("empty.klv.recovery");
    ASSERT_TRUE (empty.replaceWithText (""));

    // The cases point at these entries, so they have to outlive the table.
    const RecoveryFiles::Pending fresh { recent, song, recent.getLastModificationTime() };
    const RecoveryFiles::Pending savedLater { stale, song, stale.getLastModificationTime() };
    const RecoveryFiles::Pending blank { empty, {}, empty.getLastModificationTime() };
    const RecoveryFiles::Pending gone { recovery.getFolder().getChildFile ("gone.klv.recovery"), {}, {} };

    using Choice = RecoveryOffer::Choice;
    using Answer = RecoveryOffer::Answer;

    struct Case
    {
        const char* what;
        const RecoveryFiles::Pending* pending;
        Answer answer;
        Choice choice;
    };

    // A missing entry or file gives none, and an empty or outdated file is discarded, the empty
    // one even when preset to recover. The preset decides for a file that is newer than its
    // project.
    const Case cases[] = {
        { "nothing left behind", nullptr, Answer::recover, Choice::none },
        { "a file deleted meanwhile", &gone, Answer::askUser, Choice::none },
        { "changes newer than the project", &fresh, Answer::askUser, Choice::ask },
        { "preset to recover", &fresh, Answer::recover, Choice::recover },
        { "preset to discard", &fresh, Answer::discard, Choice::discard },
        { "the project was saved after it", &savedLater, Answer::askUser, Choice::discard },
        { "an empty recovery file", &blank, Answer::recover, Choice::discard },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (RecoveryOffer::decide (c.pending, c.answer), c.choice);
    }

    // Case and surrounding spaces do not matter, and a word that is not known means asking the
    // user.
    EXPECT_EQ (RecoveryOffer::answerFromSetting (" Recover "), Answer::recover);
    EXPECT_EQ (RecoveryOffer::answerFromSetting ("discard"), Answer::discard);
    EXPECT_EQ (RecoveryOffer::answerFromSetting ("yes"), Answer::askUser);
    EXPECT_TRUE (RecoveryOffer::describe (fresh).contains ("\"Song.klv\""));
    EXPECT_TRUE (RecoveryOffer::describe (blank).contains ("an untitled project"));
}

TEST (RecoverySchedule, AWriteIsDueOneIntervalAfterTheFirstUnwrittenChange)
{
    // A step asks at time atMs; due is the expected answer, and write tells whether a write then
    // succeeds.
    struct Step
    {
        double atMs;
        int changeCount;
        bool unsaved, due, write;
    };

    // Interval 1000 ms.
    const Step steps[] = {
        { 0, 0, false, false, false }, // fresh project
        { 100, 1, true, false, false }, // first change: the clock starts
        { 600, 2, true, false, false }, // more changes do not restart it
        { 1099, 2, true, false, false },  { 1100, 2, true, true, true }, // one interval after the first change
        { 1500, 2, true, false, false }, // nothing new since
        { 2000, 3, true, false, false }, // a new change starts the clock again
        { 2500, 3, false, false, false }, // saved: nothing to write, clock stops
        { 2600, 4, true, false, false },  { 3600, 4, true, true, false }, // due, but the write failed: still due
        { 3700, 4, true, true, true },
    };

    // One schedule goes through all steps in order, as an answer can depend on the steps before.
    // At 2500 the save stops the clock; had it run on from 2000, the change at 2600 would be due
    // at 3000 and not at 3600.
    RecoverySchedule schedule (1000.0);
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.atMs);
        EXPECT_EQ (schedule.isDue (s.changeCount, s.unsaved, s.atMs), s.due);
        // Only a write that worked is marked. The failed one at 3600 is not, so the same count is
        // still due at 3700.
        if (s.write)
            schedule.markWritten (s.changeCount);
    }
}
