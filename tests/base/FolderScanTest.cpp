#include "base/FolderScan.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    root.createSymbolicLink (root.getChildFile ("b"), true);
    root.createSymbolicLink (root.getChildFile ("Bass/up"), true);
    outside.createSymbolicLink (root.getChildFile ("Shared"), true);

    const auto found = FolderScan::findFiles (root, "*.klp", true);
    EXPECT_EQ (namesOf (found).joinIntoString (","), "Bass/Deep.klp,Pad.klp,Shared/Lead.klp");
    EXPECT_EQ (found.cutShort, "");

    EXPECT_EQ (namesOf (FolderScan::findFiles (root, "*.klp", false)).joinIntoString (","), "Pad.klp");
    EXPECT_TRUE (FolderScan::findFiles (root.getChildFile ("missing"), "*", true).files.isEmpty());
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

    const Case cases[] = {
        { "within both", { 8, 100 }, "1/2/3/4/deep.klp,1/top.klp", "" },
        { "two folders down", { 2, 100 }, "1/top.klp", "its folders go deeper than 2 levels" },
        { "three entries", { 8, 3 }, "1/top.klp", "it holds more than 3 entries" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto found = FolderScan::findFiles (root, "*.klp", true, c.limits);
        EXPECT_EQ (namesOf (found).joinIntoString (","), c.found);
        EXPECT_EQ (found.cutShort, c.cutShort);
    }
}

} // namespace
} // namespace kalvo
