/*
 * Checks how file paths are turned into text that survives a moved home folder, and how the list
 * of recent files uses that text. PortablePaths swaps a known folder for a macro and back.
 * RecentFilesList keeps its entries newest first, at most ten of them, and writes one portable
 * path to a line. Home gives a test its own folder tree, which is created on disk only where a
 * file is written.
 */
#include "core/prefs/RecentFilesList.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// A home folder with documents, the product's documents folder and the data folder.
struct Home
{
    // Serves only to get a free name: root becomes a folder of that name, and both root and paths
    // are built from the member before them.
    juce::TemporaryFile name;
    juce::File root = name.getFile();
    PortablePaths paths { { root.getChildFile ("Documents"), root.getChildFile ("Documents/Kalvo"),
                            root.getChildFile (".config/Kalvo") } };

    ~Home() { root.deleteRecursively(); }
};
} // namespace

TEST (PortablePaths, FilesAreStoredRelativeToTheInnermostKnownFolder)
{
    Home home;
    const auto other = juce::File ("/mnt/other drive/song.klv");

    struct Case
    {
        juce::File file;
        juce::String portable;
    };

    // Documents/Kalvo lies inside Documents, so both match the first file and the inner one wins.
    // Kalvo Old begins with the same letters but is another folder, so it falls back to $DOCS.
    // Each row is checked in both directions.
    const Case cases[] = {
        { home.root.getChildFile ("Documents/Kalvo/Songs/a.klv"), "$KALVODOCS/Songs/a.klv" },
        { home.root.getChildFile ("Documents/x.klv"), "$DOCS/x.klv" },
        { home.root.getChildFile ("Documents/Kalvo Old/b.klv"), "$DOCS/Kalvo Old/b.klv" },
        { home.root.getChildFile (".config/Kalvo/recovery/c.klv"), "$KALVODATA/recovery/c.klv" },
        { other, other.getFullPathName() },
        { juce::File(), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.portable);
        EXPECT_EQ (home.paths.makePortable (c.file), c.portable);
        EXPECT_EQ (home.paths.expand (c.portable), c.file);
    }

    EXPECT_EQ (home.paths.expand ("$docs/x.klv"), juce::File()); // macros are case-sensitive, not absolute
    EXPECT_EQ (home.paths.expand ("relative/x.klv"), juce::File());
}

TEST (RecentFilesList, EntriesFollowTheirFoldersToAMovedHome)
{
    Home before, after;
    RecentFilesList list;
    const auto song = before.root.getChildFile ("Documents/Kalvo/Songs/Night.klv");
    const auto draft = before.root.getChildFile ("Documents/draft.klv");
    const auto elsewhere = juce::File ("/srv/shared/band.klv");
    // Added oldest first, since add puts a file at the front; the saved text therefore runs the
    // other way.
    list.add (elsewhere);
    list.add (draft);
    list.add (song);

    const auto recent = before.root.getChildFile (".config/Kalvo").getChildFile (RecentFilesList::fileName);
    // Nothing here has created the data folder, so save has to do it.
    ASSERT_TRUE (list.save (recent, before.paths));
    EXPECT_EQ (recent.loadFileAsString(), "$KALVODOCS/Songs/Night.klv\n$DOCS/draft.klv\n/srv/shared/band.klv");

    // The same text read in another home finds the files there.
    RecentFilesList moved;
    moved.load (recent, after.paths);
    ASSERT_EQ (moved.size(), 3);
    EXPECT_EQ (moved.getFiles()[0], after.root.getChildFile ("Documents/Kalvo/Songs/Night.klv"));
    EXPECT_EQ (moved.getFiles()[1], after.root.getChildFile ("Documents/draft.klv"));
    EXPECT_EQ (moved.getFiles()[2], elsewhere);
}

TEST (RecentFilesList, BlankLinesAreSkippedAndAMissingFileGivesAnEmptyList)
{
    Home home;
    const auto recent = home.root.getChildFile (RecentFilesList::fileName);
    home.root.createDirectory();
    // One blank line holds a carriage return, and it has to be skipped like the others.
    recent.replaceWithText ("\n$DOCS/x.klv\n\n\r\n/tmp/y.klv\n\n");

    RecentFilesList list;
    // A load replaces the entries, so this one must be gone afterwards.
    list.add (juce::File ("/tmp/stale.klv"));
    list.load (recent, home.paths);
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list.getFiles()[0], home.root.getChildFile ("Documents/x.klv"));
    EXPECT_EQ (list.getFiles()[1], juce::File ("/tmp/y.klv"));

    list.load (home.root.getChildFile ("none.txt"), home.paths);
    EXPECT_EQ (list.size(), 0);
}

TEST (RecentFilesList, ReAddingMovesToTheFrontAndTheEleventhDropsTheOldest)
{
    RecentFilesList list;
    for (int i = 0; i < RecentFilesList::maxEntries; ++i)
        list.add (juce::File ("/songs/" + juce::String (i) + ".klv"));

    // The list runs from 9 down to 0 here. File 3 moves to the front without a second entry, so 0
    // stays last and is the one that the next new file pushes out.
    list.add (juce::File ("/songs/3.klv"));
    EXPECT_EQ (list.size(), RecentFilesList::maxEntries);
    EXPECT_EQ (list.getFiles()[0], juce::File ("/songs/3.klv"));
    EXPECT_EQ (list.getFiles().getLast(), juce::File ("/songs/0.klv"));

    list.add (juce::File ("/songs/new.klv"));
    EXPECT_EQ (list.size(), RecentFilesList::maxEntries);
    EXPECT_EQ (list.getFiles()[0], juce::File ("/songs/new.klv"));
    EXPECT_FALSE (list.getFiles().contains (juce::File ("/songs/0.klv")));

    EXPECT_TRUE (list.remove (juce::File ("/songs/5.klv")));
    EXPECT_FALSE (list.remove (juce::File ("/songs/5.klv")));
    EXPECT_FALSE (list.getFiles().contains (juce::File ("/songs/5.klv")));
}

TEST (RecentFilesList, OnlyTheFirstTenLinesAreRead)
{
    Home home;
    home.root.createDirectory();
    juce::StringArray lines;
    for (int i = 0; i < 14; ++i)
        lines.add ("/songs/" + juce::String (i) + ".klv");
    const auto recent = home.root.getChildFile (RecentFilesList::fileName);
    recent.replaceWithText (lines.joinIntoString ("\n"));

    RecentFilesList list;
    // Entries keep the order of the lines, so the tenth line, 9.klv, ends up last and the files
    // numbered 10 to 13 are left out.
    list.load (recent, home.paths);
    ASSERT_EQ (list.size(), RecentFilesList::maxEntries);
    EXPECT_EQ (list.getFiles().getLast(), juce::File ("/songs/9.klv"));
}
