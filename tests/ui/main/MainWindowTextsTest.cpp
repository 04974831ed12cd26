/*
 * Checks the texts the main window shows: its title, the CPU readout, and the status lines after a
 * failed audio start and after loading. They are compared whole, down to spaces and separators, so
 * a change of wording has to be made here too.
 */
#include "ui/main/MainWindowTexts.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST (MainWindowTexts, TitleNamesTheVersionTheOpenFileAndUnsavedChanges)
{
    // TemporaryFile only picks an unused path, which is made into a folder here.
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto song = folder.getChildFile ("song.klv");
    ASSERT_TRUE (song.replaceWithText ("<KalvoProject/>"));

    struct Case
    {
        juce::File file;
        bool unsaved;
        const char* title;
    };

    // The version is written out in the expected titles, so these rows change with every new
    // version.
    const Case cases[] = {
        { {}, false, "Kalvo v1.3.2" },
        { {}, true, "Kalvo v1.3.2 *" },
        { song, false, "Kalvo v1.3.2 - song" },
        { song, true, "Kalvo v1.3.2 - song *" },
        { folder.getChildFile ("gone.klv"), false, "Kalvo v1.3.2" }, // a file that does not exist is not named
    };

    for (const auto& c : cases)
        EXPECT_EQ (MainWindowTexts::windowTitle (c.file, c.unsaved), c.title);

    // The folder still holds song.klv, and the clean-up by TemporaryFile does not remove a folder
    // with files in it.
    folder.deleteRecursively();
}

TEST (MainWindowTexts, CpuReadoutRoundsThePercentage)
{
    // The load is a fraction: 0.126 is 12.6 and rounds to 13, 0.995 is 99.5 and rounds to 100. A
    // load above 1 is not capped.
    const std::pair<double, const char*> cases[] = {
        { 0.126, "CPU 13%" }, { 0.0, "CPU 0%" }, { 0.004, "CPU 0%" }, { 0.995, "CPU 100%" }, { 1.5, "CPU 150%" },
    };

    for (const auto& [load, text] : cases)
        EXPECT_EQ (MainWindowTexts::cpuReadout (load), text) << load;
}

TEST (MainWindowTexts, AFailedAudioStartSaysWhyAndWhereToGo)
{
    EXPECT_EQ (MainWindowTexts::audioInitFailedStatus ("all backends failed"),
               "Audio init failed (all backends failed)  -  open File > Audio Settings");
}

TEST (MainWindowTexts, TheLoadedStatusSaysWhatCouldNotBeBroughtBack)
{
    struct Case
    {
        int samples;
        juce::StringArray plugins;
        const char* status;
    };

    // A part with a count of zero is left out. Samples come before plug-ins, each with its own
    // singular and plural.
    const Case cases[] = {
        { 0, {}, "Loaded: song.klv" },
        { 1, {}, "Loaded: song.klv  -  1 sample could not be restored" },
        { 3, {}, "Loaded: song.klv  -  3 samples could not be restored" },
        { 0, { "Lead Synth" }, "Loaded: song.klv  -  1 plug-in could not be found (Lead Synth)" },
        { 2,
          { "Lead Synth", "Verb" },
          "Loaded: song.klv  -  2 samples could not be restored  -  2 plug-ins could not be found (Lead Synth, Verb)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MainWindowTexts::loadedStatus ("song.klv", c.samples, c.plugins), c.status);
}
