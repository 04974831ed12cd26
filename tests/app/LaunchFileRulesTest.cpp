/*
 * Checks in-process how command-line text becomes the one project to open, which other paths are
 * refused and with what words, and when a repeated request for the launch file is swallowed. Most
 * tests walk a local table of cases, so a new rule is a new row, and a failing row names itself by
 * a trace or a streamed message. Tests that resolve paths share a fixture with a real temporary
 * folder. The duplicate rules get their millisecond counts from the test, so none of them has to
 * wait for a clock.
 */
#include "KalvoApplication.h"
#include "LaunchFileRules.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using kalvo::LaunchFileRules;

namespace
{
class LaunchFileRulesTest : public ::testing::Test
{
protected:
    // TemporaryFile only picks a free name; SetUp makes a folder there and TearDown empties it
    // again. The next member is initialised from this one, so their order matters.
    juce::TemporaryFile tempFolder;
    juce::File folder = tempFolder.getFile();

    void SetUp() override
    {
        folder.createDirectory();
        // The content is no project, so a case that opens one of these files shows that the choice
        // is made without parsing it.
        for (auto* name : { "song.klv", "My Song.klv", "LOUD.KLV", "preset.klp", "notes.txt" })
            folder.getChildFile (name).replaceWithText ("x");
        folder.getChildFile ("Songs").createDirectory();
        // A name in Latin-1, as an older system wrote it.
        const auto latin1 = folder.getFullPathName().toStdString() + "/caf\xe9.klv";
        ::close (::open (latin1.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    }

    void TearDown() override { folder.deleteRecursively(); }
};
}

TEST_F (LaunchFileRulesTest, TheFirstProjectFileOpensAndEveryOtherPathIsSaidWhyNot)
{
    // Paths stay std::string here because they are raw bytes: one of the names below is not valid
    // UTF-8.
    const auto dir = folder.getFullPathName().toStdString();
    const auto abs = [&] (const std::string& name) { return dir + "/" + name; };
    // With ".klv" the long name has 304 bytes, more than the 255 that common Linux file systems
    // allow for a single name.
    const std::string latin1 = "caf\xe9.klv", longName (300, 'a');

    struct Case
    {
        std::vector<std::string> arguments;
        // Null when no project is to be opened.
        const char* opened;
        // In the order of the arguments. An empty path means that only the reason and the length
        // are checked.
        std::vector<std::pair<std::string, const char*>> notOpened; // path, reason
    };
    // A lone missing file or wrong extension gives no entry, while the same kinds beside a project
    // are reported. A folder, an undecodable name and an over-long path are reported even alone.
    const Case cases[] = {
        { { "song.klv" }, "song.klv", {} },
        { { abs ("My Song.klv") }, "My Song.klv", {} },
        { { "LOUD.KLV" }, "LOUD.KLV", {} },
        { { "../" + folder.getFileName().toStdString() + "/song.klv" }, "song.klv", {} },
        { { "-x", "song.klv" }, "song.klv", {} },
        // A lone path that names no project is passed over, as a desktop's stale entry would be.
        { { "preset.klp" }, nullptr, {} },
        { { "missing.klv" }, nullptr, {} },
        { { "-x" }, nullptr, {} },
        { {}, nullptr, {} },
        { { "song.klv", "LOUD.KLV", "notes.txt", "missing.klv" },
          "song.klv",
          { { abs ("LOUD.KLV"), "one project opens at a time" },
            { abs ("notes.txt"), "it is not a Kalvo project (.klv)" },
            { abs ("missing.klv"), "there is no such file" } } },
        { { "Songs" }, nullptr, { { abs ("Songs"), "it is a folder, not a project file" } } },
        { { latin1 }, nullptr, { { abs ("caf\\xE9.klv"), "its name is not UTF-8 text; rename it to open it" } } },
        { { longName + ".klv", "song.klv" }, "song.klv", { { abs (longName + ".klv"), "the path is too long" } } },
        { { "/" + std::string (5000, 'b') }, nullptr, { { "", "the path is too long" } } },
    };

    for (const auto& c : cases)
    {
        // displayText makes the raw bytes printable, and the cut keeps the 5001-character path
        // from filling the trace.
        SCOPED_TRACE (LaunchFileRules::displayText (c.arguments.empty() ? "" : c.arguments[0]).substring (0, 60));
        const auto resolution = LaunchFileRules::resolve (c.arguments, dir);
        EXPECT_EQ (resolution.project, c.opened != nullptr ? folder.getChildFile (c.opened) : juce::File());
        // Stops the test on a mismatch, since the loop below indexes both lists with the same i.
        ASSERT_EQ (resolution.notOpened.size(), c.notOpened.size());

        for (size_t i = 0; i < c.notOpened.size(); ++i)
        {
            // Shown shortened: a path of any length makes a line of the log, not a page.
            const juce::String path (c.notOpened[i].first);
            // In a folder whose path has 20 characters the long name gives 20 + 1 + 304 = 325
            // characters; 297 of them and three dots make exactly the permitted 300.
            const auto shown = path.length() > 300 ? path.substring (0, 297) + "..." : path;
            if (path.isNotEmpty())
            {
                EXPECT_EQ (resolution.notOpened[i].path, shown);
            }
            EXPECT_LE (resolution.notOpened[i].path.length(), 300);
            EXPECT_EQ (resolution.notOpened[i].reason, c.notOpened[i].second);
        }
    }
}

TEST (LaunchFileRules, TheStatusNamesTheFirstPathNotOpenedAndCountsTheRest)
{
    LaunchFileRules::Resolution resolution;
    EXPECT_EQ (resolution.describeNotOpened(), "");

    resolution.notOpened.push_back ({ "/home/me/b.klv", "one project opens at a time" });
    EXPECT_EQ (resolution.describeNotOpened(), "Not opened: b.klv (one project opens at a time)");

    // Three entries now: the first is named with its reason, and the other 3 - 1 = 2 are only
    // counted.
    resolution.notOpened.push_back ({ "/home/me/Songs", "it is a folder, not a project file" });
    resolution.notOpened.push_back ({ "/home/me/c.klv", "one project opens at a time" });
    EXPECT_EQ (resolution.describeNotOpened(), "Not opened: b.klv (one project opens at a time) and 2 more");
}

TEST (LaunchFileRules, ACommandLineAsOneTextSplitsIntoItsArguments)
{
    struct Case
    {
        const char* commandLine;
        std::vector<std::string> arguments;
    };
    // Either kind of quote is removed and keeps the blanks inside it; blanks and tabs around an
    // argument produce no empty arguments.
    const Case cases[] = {
        { "\"/home/me/My Song.klv\" b.klv", { "/home/me/My Song.klv", "b.klv" } },
        { "'song.klv'", { "song.klv" } },
        { "  song.klv\t", { "song.klv" } },
        { "", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LaunchFileRules::splitCommandLine (c.commandLine), c.arguments) << c.commandLine;
}

TEST (LaunchFileRules, BytesThatAreNotUtf8AreShownByTheirValue)
{
    // E9 opens a three-byte sequence in UTF-8, but a full stop follows, so the byte is written out
    // as text.
    EXPECT_EQ (LaunchFileRules::displayText ("caf\xe9.klv"), "caf\\xE9.klv");
    EXPECT_EQ (LaunchFileRules::displayText ("caf\xc3\xa9.klv"), juce::String::fromUTF8 ("caf\xc3\xa9.klv"));
    // The first two bytes of a three-byte character: both are written out, not just the first.
    EXPECT_EQ (LaunchFileRules::displayText ("\xe2\x82"), "\\xE2\\x82");
}

TEST (LaunchFileRules, SecondRequestForTheLaunchFileWithinTenSecondsIsSwallowedOnce)
{
    const juce::File song ("/tmp/song.klv"), other ("/tmp/other.klv");
    struct Case
    {
        juce::uint32 launchMs, requestMs;
        juce::File request;
        bool swallowed;
    };
    // 10999 - 1000 = 9999 ms is inside the window and 11000 - 1000 = 10000 ms is already outside.
    // In the wrapped case the unsigned difference is 0x100 + 0x1000 = 0x1100, or 4352 ms.
    const Case cases[] = {
        { 1000, 1000, song, true },
        { 1000, 10999, song, true },
        { 1000, 11000, song, false },
        { 1000, 2000, other, false },
        { 0xfffff000u, 0x00000100u, song, true }, // the counter wrapped
    };

    for (const auto& c : cases)
    {
        // New for each row, because a swallowed request uses up the remembered launch.
        LaunchFileRules rules;
        rules.rememberLaunch (song, c.launchMs);
        EXPECT_EQ (rules.swallowDuplicate (c.request, c.requestMs), c.swallowed) << c.requestMs;
        // Once swallowed, the same request opens the file.
        if (c.swallowed)
        {
            // Only 1 ms after the launch, so the window cannot be the reason for the refusal.
            EXPECT_FALSE (rules.swallowDuplicate (song, c.launchMs + 1));
        }
    }

    // Count 0 is the telling one: measured from an unset launch time of 0, it would look like an
    // immediate repeat.
    LaunchFileRules noLaunch;
    EXPECT_FALSE (noLaunch.swallowDuplicate (song, 0));
}

TEST (LaunchFileRules, ARepeatIsADuplicateOnlyWithNothingElseOpenedInBetween)
{
    const juce::File song ("/tmp/song.klv"), other ("/tmp/other.klv");
    struct Case
    {
        const char* what;
        std::vector<juce::File> openedBetween;
        bool swallowed;
    };
    // Noting the launch file or an empty File leaves the repeat a duplicate. Another project ends
    // that for good, even when the launch file is opened again after it.
    const Case cases[] = {
        { "the plain repeat", {}, true },
        { "the launch file itself, as it loads", { song }, true },
        { "no project yet (a fresh session)", { juce::File() }, true },
        { "another project", { other }, false },
        { "another project, then the launch file again", { other, song }, false },
    };

    for (const auto& c : cases)
    {
        LaunchFileRules rules;
        // The request comes at 2000, 1000 ms later and well inside the window, so only the files
        // noted in between decide.
        rules.rememberLaunch (song, 1000);
        for (const auto& file : c.openedBetween)
            rules.noteOpened (file);
        EXPECT_EQ (rules.swallowDuplicate (song, 2000), c.swallowed) << c.what;
    }

    LaunchFileRules longer;
    // 50000 - 1000 = 49000 ms, beyond the default ten seconds but within the 60000 given here.
    longer.rememberLaunch (song, 1000, 60000);
    EXPECT_TRUE (longer.swallowDuplicate (song, 50000)) << "a window set for a slow machine";
}

TEST_F (LaunchFileRulesTest, ScanFileArgumentFollowsTheOption)
{
    struct Case
    {
        const char* commandLine;
        juce::String expected;
    };
    // A tab separates like a blank, and quotes keep a path whole. The relative name is resolved
    // against the given folder although no b.so exists there; an option without a value gives an
    // empty File.
    const Case cases[] = {
        { "--scan-file /plugins/a.vst3", "/plugins/a.vst3" },
        { "x --scan-file \"/plugins/My Synth.vst3\" more", "/plugins/My Synth.vst3" },
        { "--scan-file\tb.so", folder.getChildFile ("b.so").getFullPathName() },
        { "--scan-file", {} },
    };

    for (const auto& c : cases)
    {
        const auto file = KalvoApplication::findScanFileArgument (c.commandLine, folder);
        EXPECT_EQ (file.getFullPathName(), c.expected) << c.commandLine;
    }
}

TEST (KalvoApplication, WorkerModesRunBesideANormalInstance)
{
    for (auto* line : { "PluginScan:abc", "--scan-file x", "--plugin-scan-helper", "--scan-worker-selftest" })
        EXPECT_TRUE (KalvoApplication::isWorkerCommandLine (line)) << line;
    // The last one resembles a worker option but is none, so near matches must not count.
    for (auto* line : { "", "song.klv", "--pluginscan" })
        EXPECT_FALSE (KalvoApplication::isWorkerCommandLine (line)) << line;
}
