/*
 * Exercises the search for the factory content folder and the lookups that depend on it. The
 * fixture gives each test its own home folder and environment variables, and resets the search
 * around it, because kalvo::resources keeps state between calls. The tests offer folders through
 * KALVO_RESOURCES_DIR, the remembered file or chooseContentFolder, then check which one is used
 * and what is found in it. The last test uses no fixture and inspects the content folder that the
 * build made.
 */
#include "base/FactoryResources.h"
#include "base/Logger.h"
#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace kalvo;
namespace res = kalvo::resources;

namespace
{
// A private home (so "resourcesDir.txt" is the test's own) and a fresh search.
class FactoryResourcesTest : public ::testing::Test
{
protected:
    // The members below are built in this order: home needs the path from tempHome, and the
    // variables need home. All of them are in place before SetUp() runs the reset.
    juce::TemporaryFile tempHome;
    juce::File home = tempHome.getFile();
    test::ScopedEnvironmentVariable homeVariable { "HOME", home.getFullPathName() };
    test::ScopedEnvironmentVariable configVariable { "XDG_CONFIG_HOME",
                                                     home.getChildFile (".config").getFullPathName() };
    // Keeps a value from the surrounding shell out of the search. Tests that need the variable set
    // it again in their own body.
    test::ScopedEnvironmentVariable resourcesVariable { "KALVO_RESOURCES_DIR", "" };

    void SetUp() override
    {
        home.createDirectory();
        res::resetForTesting();
    }

    // The reset comes before the deletion, so no later test starts from a search result that
    // points into this home.
    void TearDown() override
    {
        res::resetForTesting();
        home.deleteRecursively();
    }

    // Creates a folder the search can be offered. Only the presence of the probe file makes it
    // acceptable, so four bytes of text are enough; without it the folder exists but must be
    // passed over.
    juce::File makeContentFolder (const juce::String& name, bool withProbe)
    {
        auto folder = home.getChildFile (name);
        folder.getChildFile ("waves").createDirectory();
        if (withProbe)
            folder.getChildFile (res::probeFilePath).replaceWithText ("RIFF");
        return folder;
    }

    // Writes the remembered file directly, without chooseContentFolder and its check for the
    // probe, so a test can also put unusable text in it.
    void remember (const juce::String& text)
    {
        auto file = res::getRememberedDirectoryFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }

    // The place the search falls back on when neither the variable nor the remembered file gives a
    // folder. It depends on where the test program lies, not on the private home.
    static juce::File besideExecutable()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getParentDirectory()
            .getChildFile ("KalvoResources");
    }
};
}

TEST_F (FactoryResourcesTest, VariableFolderWithoutProbeIsSkippedForTheRememberedFolder)
{
    const auto noProbe = makeContentFolder ("empty", false);
    const auto remembered = makeContentFolder ("remembered", true);
    test::ScopedEnvironmentVariable env ("KALVO_RESOURCES_DIR", noProbe.getFullPathName());
    // The spaces and the line break around the path must be trimmed before it is used.
    remember ("  " + remembered.getFullPathName() + "\n");

    EXPECT_EQ (res::getContentDirectory(), remembered);
    // A folder that fails the probe is still recorded, and the order shows that the variable was
    // tried before the remembered file.
    EXPECT_EQ (res::getProbedPaths(), juce::StringArray (noProbe.getFullPathName(), remembered.getFullPathName()));
}

TEST_F (FactoryResourcesTest, VariableComesBeforeTheFolderBesideTheExecutable)
{
    const auto content = makeContentFolder ("content", true);
    test::ScopedEnvironmentVariable env ("KALVO_RESOURCES_DIR", content.getFullPathName());
    EXPECT_EQ (res::getContentDirectory(), content);
    // One entry means that the search stopped at the first folder with the probe and never went on
    // to the one beside the executable.
    EXPECT_EQ (res::getProbedPaths().size(), 1);
}

TEST_F (FactoryResourcesTest, SameFolderReachedTwiceIsProbedOnce)
{
    const auto beside = besideExecutable();
    test::ScopedEnvironmentVariable env ("KALVO_RESOURCES_DIR", beside.getFullPathName());
    // Variable, remembered file and fallback now all name one folder, so three sources must give a
    // single candidate.
    remember (beside.getFullPathName());

    const auto candidates = res::collectCandidates ({});
    EXPECT_EQ (candidates.size(), 1);
    EXPECT_EQ (candidates[0], beside);
}

TEST_F (FactoryResourcesTest, GarbageRememberedFileIsIgnoredWithAWarning)
{
    // "/a\n/b" starts like an absolute path, so looking at the first character alone would not be
    // enough to reject it.
    for (const juce::String& garbage : { juce::String ("\x01\x02 not a path"), juce::String ("relative/folder"),
                                         juce::String ("/a\n/b"), juce::String() })
    {
        res::resetForTesting();
        remember (garbage);
        const auto candidates = res::collectCandidates ({});
        ASSERT_EQ (candidates.size(), 1) << garbage;
        EXPECT_EQ (candidates[0], besideExecutable());
    }
    // The logger hands its lines to a writer thread; without the flush the warning might not be in
    // the file yet.
    Logger::instance().flush();
    EXPECT_TRUE (Logger::instance().getLogFile().loadFileAsString().contains ("does not hold an absolute folder path"));
}

TEST_F (FactoryResourcesTest, ListsByFileNameInTextOrderAndFindsByExactName)
{
    const auto content = makeContentFolder ("content", true);
    const auto waves = content.getChildFile ("waves");
    for (auto* name : { "10.wav", "2.wav", "Loud.WAV", ".hidden.wav", "notes.txt" })
        waves.getChildFile (name).replaceWithText ("x");
    // A folder with a matching name and a file one level further down: neither belongs in the
    // listing, which takes only files directly in waves.
    waves.getChildFile ("folder.wav").createDirectory();
    waves.getChildFile ("sub").getChildFile ("deep.wav").create();
    test::ScopedEnvironmentVariable env ("KALVO_RESOURCES_DIR", content.getFullPathName());

    juce::StringArray names;
    for (const auto& f : res::listFiles (res::Kind::waves))
        names.add (f.fileName);
    // 01.wav is the probe file from makeContentFolder. Names are compared character by character,
    // so "10.wav" comes before "2.wav", and "Loud.WAV" shows that the extension matches in either
    // case.
    EXPECT_EQ (names, juce::StringArray (".hidden.wav", "01.wav", "10.wav", "2.wav", "Loud.WAV"));

    // The name is given without its extension and must match in case; "loud" finds nothing and
    // gives an empty juce::File.
    EXPECT_EQ (res::findFile (res::Kind::waves, "Loud").file, waves.getChildFile ("Loud.WAV"));
    EXPECT_EQ (res::findFile (res::Kind::waves, "loud").file, juce::File());
    EXPECT_TRUE (res::listFiles (res::Kind::drumMidi).empty());

    // The listing is cached: a file added later appears only after a new folder choice.
    waves.getChildFile ("03.wav").replaceWithText ("x");
    EXPECT_EQ (res::listFiles (res::Kind::waves).size(), 5u);
    // Choosing the folder already in use is enough to drop the listing: the 5 files become 6 with
    // 03.wav.
    EXPECT_TRUE (res::chooseContentFolder (content));
    EXPECT_EQ (res::listFiles (res::Kind::waves).size(), 6u);
}

// A thread that looks up factory files (a drum kit loading its samples) while the
// user chooses content folders finds every file in one of the folders, never in a
// listing the choice dropped.
TEST_F (FactoryResourcesTest, LookupsOnAnotherThreadSurviveFolderChoices)
{
    const juce::File folders[] = { makeContentFolder ("first", true), makeContentFolder ("second", true) };

    // Listings of other sizes, so that a dropped one's memory goes to other uses.
    for (int i = 0; i < 64; ++i)
        folders[0].getChildFile ("waves").getChildFile ("w" + juce::String (i).paddedLeft ('0', 2) + ".wav").create();

    // The second folder lists 2 files, this one and the probe, against 65 in the first. Both hold
    // w42.wav, so a lookup has a valid answer whichever folder is current.
    folders[1].getChildFile ("waves/w42.wav").create();

    // Must happen before the reader starts, or its first lookups would search with no folder
    // chosen and count as strays.
    ASSERT_TRUE (res::chooseContentFolder (folders[0]));
    std::atomic<bool> choosing { true };
    std::atomic<int> lookups { 0 }, strays { 0 };

    std::thread reader (
        [&]
        {
            // The second condition makes the thread do at least one lookup even if all 200 choices
            // are over before it gets to run.
            while (choosing.load() || lookups.load() == 0)
            {
                const auto found = res::findFile (res::Kind::waves, "w42");
                const auto inAFolder = std::any_of (std::begin (folders), std::end (folders),
                                                    [&] (const juce::File& folder)
                                                    { return found.file == folder.getChildFile ("waves/w42.wav"); });
                strays += inAFolder ? 0 : 1;
                ++lookups;
            }
        });

    // EXPECT and not ASSERT, here and up to join(): an early return would destroy a std::thread
    // that is still joinable, which terminates the process.
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE (res::chooseContentFolder (folders[i % 2]));

    // Has to come before join(), since the reader loops for as long as this is true.
    choosing = false;
    reader.join();
    EXPECT_GT (lookups.load(), 0);
    EXPECT_EQ (strays.load(), 0);
}

TEST_F (FactoryResourcesTest, ChosenFolderIsRememberedOnlyWhenItHoldsTheProbe)
{
    const auto noProbe = makeContentFolder ("empty", false);
    EXPECT_FALSE (res::chooseContentFolder (noProbe));
    // A refused choice must leave no trace, or the next start would be sent to a folder without
    // content.
    EXPECT_FALSE (res::getRememberedDirectoryFile().exists());

    const auto chosen = makeContentFolder ("chosen", true);
    ASSERT_TRUE (res::chooseContentFolder (chosen));
    EXPECT_EQ (res::getRememberedDirectoryFile().loadFileAsString(), chosen.getFullPathName());
    EXPECT_EQ (res::getContentDirectory(), chosen);
    EXPECT_EQ (res::getProbedPaths()[0], chosen.getFullPathName());
}

TEST_F (FactoryResourcesTest, LoadsImagesAndFallsBackToBuiltInBytes)
{
    const auto content = makeContentFolder ("content", true);
    const auto images = content.getChildFile ("doc_images");
    images.createDirectory();
    {
        // The block closes the stream, so the whole PNG is on disk before loadImage reads it.
        juce::Image image (juce::Image::ARGB, 4, 3, true);
        juce::FileOutputStream out (images.getChildFile ("chart.png"));
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    // Has the right extension but three bytes that are no PNG, so loading must give an invalid
    // image.
    images.getChildFile ("tiny.png").replaceWithText ("abc");
    test::ScopedEnvironmentVariable env ("KALVO_RESOURCES_DIR", content.getFullPathName());

    EXPECT_EQ (res::loadImage (res::Kind::docImages, "chart.png").getWidth(), 4);
    EXPECT_FALSE (res::loadImage (res::Kind::docImages, "tiny.png").isValid());
    // Images are asked for by full file name, unlike findFile, which takes the name without its
    // extension.
    EXPECT_FALSE (res::loadImage (res::Kind::docImages, "chart").isValid());

    static const char builtIn[] = "built-in";
    res::FactoryFile gone;
    gone.file = content.getChildFile ("missing.wav");
    // With neither a file on disk nor built-in bytes the result is an empty block, not an error.
    EXPECT_EQ (gone.loadData().getSize(), 0u);
    gone.builtInData = builtIn;
    // Counts the 8 characters of "built-in" without the terminating zero, which must not become
    // part of the data.
    gone.builtInSize = 8;
    EXPECT_EQ (gone.loadData().toString(), "built-in");
}

TEST (FactoryContent, BuildShipsTheProbeAndGeneratedWaves)
{
    const auto folder = juce::File (KALVO_TEST_BIN_DIR).getChildFile ("KalvoResources");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto waves = folder.getChildFile ("waves").findChildFiles (juce::File::findFiles, false, "*.wav");
    EXPECT_GE (waves.size(), 3);
    EXPECT_TRUE (folder.getChildFile (res::probeFilePath).existsAsFile());

    for (const auto& wave : waves)
    {
        // createReaderFor hands over ownership, and gives null when no registered format can read
        // the file.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wave));
        ASSERT_NE (reader, nullptr) << wave.getFileName();
        // The length is read from the opened audio, so a file with a valid header but hardly any
        // sound fails.
        EXPECT_GT (reader->lengthInSamples, 1000) << wave.getFileName();
    }
}
