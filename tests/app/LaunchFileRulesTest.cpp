#include "KalvoApplication.h"
#include "LaunchFileRules.h"

#include <gtest/gtest.h>

using kalvo::LaunchFileRules;

namespace
{
class LaunchFileRulesTest : public ::testing::Test
{
protected:
    juce::TemporaryFile tempFolder;
    juce::File folder = tempFolder.getFile();

    void SetUp() override
    {
        folder.createDirectory();
        for (auto* name : { "song.klv", "My Song.klv", "LOUD.KLV", "preset.klp", "notes.txt" })
            folder.getChildFile (name).replaceWithText ("x");
    }

    void TearDown() override { folder.deleteRecursively(); }
};
}

TEST_F (LaunchFileRulesTest, CommandLineNamesOneExistingProjectFile)
{
    const auto abs = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    struct Case
    {
        juce::String commandLine;
        const char* expected;
    };
    const Case cases[] = {
        { "song.klv", "song.klv" },
        { "  song.klv  ", "song.klv" },
        { "'song.klv'", "song.klv" },
        { "\"" + abs ("My Song.klv") + "\"", "My Song.klv" },
        { abs ("LOUD.KLV"), "LOUD.KLV" },
        { "preset.klp", nullptr },
        { "notes.txt", nullptr },
        { "missing.klv", nullptr },
        { "-x", nullptr },
        { "\"-song.klv\"", nullptr },
        { "song.klv LOUD.KLV", nullptr },
        { "", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto file = LaunchFileRules::resolveProjectFile (c.commandLine, folder);
        EXPECT_EQ (file, c.expected != nullptr ? folder.getChildFile (c.expected) : juce::File()) << c.commandLine;
    }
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
    const Case cases[] = {
        { 1000, 1000, song, true },
        { 1000, 10999, song, true },
        { 1000, 11000, song, false },
        { 1000, 2000, other, false },
        { 0xfffff000u, 0x00000100u, song, true }, // the counter wrapped
    };

    for (const auto& c : cases)
    {
        LaunchFileRules rules;
        rules.rememberLaunch (song, c.launchMs);
        EXPECT_EQ (rules.swallowDuplicate (c.request, c.requestMs), c.swallowed) << c.requestMs;
        // Once swallowed, the same request opens the file.
        if (c.swallowed)
        {
            EXPECT_FALSE (rules.swallowDuplicate (song, c.launchMs + 1));
        }
    }

    LaunchFileRules noLaunch;
    EXPECT_FALSE (noLaunch.swallowDuplicate (song, 0));
}

TEST_F (LaunchFileRulesTest, ScanFileArgumentFollowsTheOption)
{
    struct Case
    {
        const char* commandLine;
        juce::String expected;
    };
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
    for (auto* line : { "", "song.klv", "--pluginscan" })
        EXPECT_FALSE (KalvoApplication::isWorkerCommandLine (line)) << line;
}
