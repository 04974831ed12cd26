/*
 * Runs FolderScan::findFiles over real folder trees with links, a pipe, broken links and names
 * that are not UTF-8. Each test builds its tree under root, which SetUp creates and TearDown
 * deletes, and compares sorted relative paths. Besides the files found, a result tells why a scan
 * was cut short and which matches could not be used.
 */
#include "base/FolderScan.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo
{
namespace
{

struct FolderScanTest : public ::testing::Test
{
    void SetUp() override { ASSERT_TRUE (root.createDirectory()); }
    void TearDown() override { root.deleteRecursively(); }

    juce::File add (const juce::String& path)
    {
        const auto file = root.getChildFile (path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
        return file;
    }

    // Sorts because the order in which a file system lists its entries is not fixed. Paths stay
    // relative to root, so a file reached through a link appears under the name of the link.
    juce::StringArray namesOf (const FolderScan::Result& result) const
    {
        juce::StringArray names;
        for (const auto& f : result.files)
            names.add (f.getRelativePathFrom (root));
        names.sort (false);
        return names;
    }

    juce::File root = juce::File::createTempFile ("kalvo_folder_scan");
};

TEST_F (FolderScanTest, LinksAreFollowedButAFolderIsEnteredOnce)
{
    add ("Pad.klp");
    add ("Bass/Deep.klp");
    add ("Bass/notes.txt");
    const auto outside = juce::File::createTempFile ("kalvo_folder_scan_outside");
    outside.createDirectory();
    outside.getChildFile ("Lead.klp").replaceWithText ("x");
    ::mkfifo (root.getChildFile ("Pipe.klp").getFullPathName().toRawUTF8(), 0600);

    // Two links to the folder itself, one to a folder above, one to a folder elsewhere.
    root.createSymbolicLink (root.getChildFile ("a"), true);
    // The object is the target and the argument is the link that gets made, so a, b and Bass/up
    // all lead back to root.
    root.createSymbolicLink (root.getChildFile ("b"), true);
    root.createSymbolicLink (root.getChildFile ("Bass/up"), true);
    outside.createSymbolicLink (root.getChildFile ("Shared"), true);

    const auto found = FolderScan::findFiles (root, "*.klp", true);
    // The links back to root add no second copy of Pad.klp. Pipe.klp fits the pattern but is no
    // regular file, and opening a pipe to read can block until something writes to it.
    EXPECT_EQ (namesOf (found).joinIntoString (","), "Bass/Deep.klp,Pad.klp,Shared/Lead.klp");
    EXPECT_EQ (found.cutShort, "");

    EXPECT_EQ (namesOf (FolderScan::findFiles (root, "*.klp", false)).joinIntoString (","), "Pad.klp");
    EXPECT_TRUE (FolderScan::findFiles (root.getChildFile ("missing"), "*", true).files.isEmpty());
    // Lies beside root and not in it, so TearDown would not remove it.
    outside.deleteRecursively();
}

TEST_F (FolderScanTest, ItGoesNoDeeperAndLooksAtNoMoreThanItsLimits)
{
    add ("1/2/3/4/deep.klp");
    add ("1/top.klp");

    struct Case
    {
        const char* name;
        FolderScan::Limits limits;
        const char* found;
        const char* cutShort;
    };

    // Limits are depth, then entries. deep.klp lies four folders down, beyond a depth of 2. With
    // three entries, 1, 1/2 and 1/top.klp use up the count; a scan that went down into 2 before
    // finishing folder 1 could miss top.klp.
    const Case cases[] = {
        { "within both", { 8, 100 }, "1/2/3/4/deep.klp,1/top.klp", "" },
        { "two folders down", { 2, 100 }, "1/top.klp", "its folders go deeper than 2 levels" },
        { "three entries", { 8, 3 }, "1/top.klp", "it holds more than 3 entries" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto found = FolderScan::findFiles (root, "*.klp", true, c.limits);
        // Files found before a limit was hit are still returned.
        EXPECT_EQ (namesOf (found).joinIntoString (","), c.found);
        EXPECT_EQ (found.cutShort, c.cutShort);
    }
}

// The odd names are made with POSIX calls, which take a path as plain bytes; 0xff and a lone 0xe9
// are not valid UTF-8.
TEST_F (FolderScanTest, MatchesThatCannotBeOpenedOrWhoseNamesAreNotUtf8AreToldApart)
{
    add ("Pad.klp");
    root.getChildFile ("gone").createSymbolicLink (root.getChildFile ("Broken.klp"), true);

    // Names whose bytes are not UTF-8: a preset, a folder of presets, and a file of another kind.
    const auto base = root.getFullPathName().toStdString();
    ::close (::open ((base + "/Lead\xff.klp").c_str(), O_CREAT | O_WRONLY, 0600));
    ::mkdir ((base + "/Bass\xe9").c_str(), 0700);
    ::close (::open ((base + "/Bass\xe9/Deep.klp").c_str(), O_CREAT | O_WRONLY, 0600));
    ::close (::open ((base + "/notes\xff.txt").c_str(), O_CREAT | O_WRONLY, 0600));

    const auto found = FolderScan::findFiles (root, "*.klp", true);
    EXPECT_EQ (namesOf (found).joinIntoString (","), "Pad.klp");

    const auto names = [] (const juce::Array<juce::File>& files)
    {
        juce::StringArray result;
        for (const auto& f : files)
            result.add (f.getFileName());
        result.sort (false);
        return result;
    };

    // Stops the test here if the list is empty, because front() on an empty container is
    // undefined.
    ASSERT_EQ (found.unreachable.size(), 1u);
    EXPECT_EQ (found.unreachable.front().file.getFileName(), "Broken.klp");
    // Named as their bytes read in Windows-1252.
    EXPECT_EQ (names (found.namesNotUtf8), juce::StringArray (juce::String::fromUTF8 ("Bass\xc3\xa9"),
                                                              juce::String::fromUTF8 ("Lead\xc3\xbf.klp")));
}

} // namespace
} // namespace kalvo
