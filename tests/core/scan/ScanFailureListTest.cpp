/*
 * Checks that a plug-in file recorded as failed stays skipped only while it is unchanged on disk.
 * A table of cases drives one loop: each builds a plain file or a bundle, records its failure and
 * blacklists it, applies one change to the module, then compares the failure list and the
 * blacklist with the expected result.
 */
#include "core/scan/ScanFailureList.h"

#include <gtest/gtest.h>

#include <functional>

namespace kalvo
{
namespace
{

struct ScanFailureListTest : public ::testing::Test
{
    ScanFailureListTest() { folder.createDirectory(); }
    ~ScanFailureListTest() override { folder.deleteRecursively(); }

    // createTempFile only picks an unused name; the constructor makes it a directory.
    juce::File folder = juce::File::createTempFile ("kalvo_scan_failures");
};

/** A whole second, so that the file system keeps it exactly. */
const juce::Time failedAt (2024, 2, 3, 4, 5, 6);

TEST_F (ScanFailureListTest, AFailedFileIsSkippedUntilItsSizeOrTimeChanges)
{
    using Change = std::function<bool (const juce::File& module)>;
    struct Case
    {
        const char* name;
        bool bundle; // a folder whose module tells when it changed
        Change change;
        bool skippedAfter;
    };
    const Change nothing = [] (const juce::File&) { return true; };
    // Appending alters the size but also moves the time, so the time is set back last and only the
    // size is left to tell the change.
    const Change replacedKeepingTheTime = [] (const juce::File& module)
    { return module.appendText ("a new build") && module.setLastModificationTime (failedAt); };
    const Change touched = [] (const juce::File& module)
    { return module.setLastModificationTime (failedAt + juce::RelativeTime::seconds (60.0)); };
    const Change removed = [] (const juce::File& module) { return module.deleteFile(); };
    const Case cases[] = {
        { "unchanged", false, nothing, true },
        { "unchanged bundle", true, nothing, true },
        { "replaced, same time", false, replacedKeepingTheTime, false },
        { "bundle module replaced, same time", true, replacedKeepingTheTime, false },
        { "touched", false, touched, false },
        { "removed", false, removed, false },
    };

    // Gives each case a path of its own: the first is Plugin1.so, the second Plugin2.vst3 with its
    // module at Contents/x86_64-linux/Plugin2.so.
    int n = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto plugin = folder.getChildFile ("Plugin" + juce::String (++n) + (c.bundle ? ".vst3" : ".so"));
        const auto module =
            c.bundle ? plugin.getChildFile ("Contents/x86_64-linux/Plugin" + juce::String (n) + ".so") : plugin;
        ASSERT_TRUE (module.getParentDirectory().createDirectory());
        ASSERT_TRUE (module.replaceWithText ("the first build"));
        ASSERT_TRUE (module.setLastModificationTime (failedAt));
        const auto path = plugin.getFullPathName();

        ScanFailureList failures;
        juce::KnownPluginList list;
        failures.recordFailure (path, "crashed the scan worker");
        list.addToBlacklist (path);
        ASSERT_EQ (failures.findUnchangedFailure (path), "crashed the scan worker");

        ASSERT_TRUE (c.change (module));
        // Asked before releaseChangedFiles, which is expected to drop the record of a changed file
        // and would leave nothing to look up.
        EXPECT_EQ (failures.findUnchangedFailure (path).isNotEmpty(), c.skippedAfter);

        failures.releaseChangedFiles (list);
        EXPECT_EQ (list.getBlacklistedFiles().contains (path), c.skippedAfter);
        EXPECT_EQ (failures.size(), c.skippedAfter ? 1 : 0);
    }
}

} // namespace
} // namespace kalvo
