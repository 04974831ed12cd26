/*
 * Drives the process-wide MTSManager in master mode against a fake library and compares two views
 * of each tuning: what the manager answers to note queries, and what the fake recorded as
 * published. Scale and mapping files are written into a temporary folder, loaded through the
 * manager, and then checked by frequency, name, path and filtered notes. The manager is one shared
 * instance, so the fixture puts in the fake before each test and takes it out afterwards. The last
 * test reads from a second thread while tunings are replaced.
 */
#include "platform/MTSManager.h"
#include "support/FakeMTSLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace kalvo
{
namespace
{

/** Master mode over the fake library, with scale and mapping files in a
    folder of the test's own. */
class MTSMasterTuning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the folder has to be made before a test
        // writes into it.
        folder.createDirectory();
        // The fake goes in before the mode is set, so that entering master mode already acts on
        // the fake and is recorded in calls.
        mts.setLibraryForTesting (std::make_unique<test::FakeMTSLibrary> (calls));
        mts.setMode (MTSManager::master);
    }

    void TearDown() override
    {
        // The manager outlives the fixture; without this the next user of the instance would still
        // be talking to this test's fake.
        mts.setLibraryForTesting (MTSLibrary::createMissing());
        folder.deleteRecursively();
    }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText (text);
        return f;
    }

    // Shared with the fake library, so the test can read the record while the manager owns the
    // library itself.
    std::shared_ptr<test::FakeMTSLibrary::Calls> calls = std::make_shared<test::FakeMTSLibrary::Calls>();
    MTSManager& mts = MTSManager::instance();
    juce::File folder = juce::File::createTempFile ("kalvo_mts");
};

// Two notes per octave above an implied 1/1: key 60 is 1/1, key 61 is 3/2, key 62 is 2/1.
const char* const fifthsScale = "Two fifths\n2\n3/2\n2/1\n";
const char* const whiteKeys = "12\n0\n127\n60\n69\n440.0\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n";

TEST_F (MTSMasterTuning, TheInitialTuningIsEqualTemperamentWithNothingFiltered)
{
    for (int note = 0; note < 128; ++note)
    {
        EXPECT_NEAR (mts.getRetuningSemitones (note), 0.0, 1.0e-9);
        EXPECT_FALSE (mts.shouldFilterNote (note));
    }

    EXPECT_EQ (mts.getScaleName(), "12-TET");
    EXPECT_NEAR (calls->publishedA4, 440.0, 1.0e-9);
    EXPECT_TRUE (calls->masterFilteredNotes.empty());
}

TEST_F (MTSMasterTuning, AScalePublishesItsFrequenciesAndName)
{
    ASSERT_TRUE (mts.loadSclFile (write ("fifths.scl", fifthsScale)));
    EXPECT_EQ (mts.getScaleName(), "Two fifths");
    EXPECT_EQ (calls->publishedName, "Two fifths");
    ASSERT_EQ (calls->publishedHz.size(), 128u);
    // Key 61 is one scale step above middle C: 261.6256 * 1.5 = 392.438 Hz.
    EXPECT_NEAR (calls->publishedHz[61], 261.625565300598634 * 1.5, 1.0e-6);
    EXPECT_NEAR (calls->publishedHz[62], 261.625565300598634 * 2.0, 1.0e-6);
    // Retuning is measured from the key's own equal-tempered pitch: 3/2 is 7.01955 semitones above
    // key 60, and key 61 is already 1 above it, which leaves 6.01955.
    EXPECT_NEAR (mts.getRetuningSemitones (61), 12.0 * std::log2 (1.5) + 60 - 61, 1.0e-9);
    EXPECT_EQ (mts.getSclFilePath(), folder.getChildFile ("fifths.scl").getFullPathName());
}

TEST_F (MTSMasterTuning, UnmappedKeysAreFilteredOnEveryChannel)
{
    ASSERT_TRUE (mts.loadKbmFile (write ("white.kbm", whiteKeys)));

    // Loaded before any scale: the mapping plays twelve-tone equal temperament.
    EXPECT_EQ (mts.getScaleName(), "12-TET");
    EXPECT_TRUE (mts.shouldFilterNote (61));
    EXPECT_FALSE (mts.shouldFilterNote (60));
    EXPECT_EQ (calls->masterFilteredNotes.count (61), 1u);
    EXPECT_EQ (calls->masterFilteredNotes.count (62), 0u);
    EXPECT_NEAR (calls->publishedA4, 440.0, 1.0e-6);
}

TEST_F (MTSMasterTuning, AScaleLoadedAfterAMappingReadsTheMappingAgainFromDisk)
{
    const auto mapping = write ("white.kbm", whiteKeys);
    ASSERT_TRUE (mts.loadKbmFile (mapping));
    ASSERT_TRUE (mts.loadSclFile (write ("fifths.scl", fifthsScale)));
    EXPECT_TRUE (mts.shouldFilterNote (61));

    // With the file gone, the next scale load still succeeds but has no mapping to read, which
    // shows that the mapping is not kept from its first load.
    mapping.deleteFile();
    ASSERT_TRUE (mts.loadSclFile (folder.getChildFile ("fifths.scl")));
    EXPECT_FALSE (mts.shouldFilterNote (61)); // the standard mapping in its place
}

TEST_F (MTSMasterTuning, AFileThatDoesNotParseLeavesTheTuningAsItWas)
{
    ASSERT_TRUE (mts.loadSclFile (write ("fifths.scl", fifthsScale)));
    const auto published = calls->publishedHz;

    EXPECT_FALSE (mts.loadSclFile (write ("broken.scl", "Broken\n2\n3/2\nfifth\n")));
    EXPECT_FALSE (mts.loadKbmFile (write ("broken.kbm", "12\n0\n")));
    EXPECT_FALSE (mts.loadSclFile (folder.getChildFile ("missing.scl")));

    EXPECT_EQ (calls->publishedHz, published);
    EXPECT_EQ (mts.getScaleName(), "Two fifths");
    EXPECT_EQ (mts.getSclFilePath(), folder.getChildFile ("fifths.scl").getFullPathName());
    EXPECT_TRUE (mts.getKbmFilePath().isEmpty());
}

TEST_F (MTSMasterTuning, ReturningToMasterPublishesTheLastTuningAgain)
{
    ASSERT_TRUE (mts.loadSclFile (write ("fifths.scl", fifthsScale)));
    mts.setMode (MTSManager::client);
    EXPECT_EQ (calls->masterDeregistrations, 1);
    EXPECT_FALSE (mts.loadSclFile (folder.getChildFile ("fifths.scl"))); // master mode only

    // Emptied so that the 128 values below can only come from a new publication on the way back to
    // master.
    calls->publishedHz.clear();
    mts.setMode (MTSManager::master);
    ASSERT_EQ (calls->publishedHz.size(), 128u);
    EXPECT_NEAR (calls->publishedHz[61], 261.625565300598634 * 1.5, 1.0e-6);

    mts.resetTuning();
    EXPECT_EQ (mts.getScaleName(), "12-TET");
    // Key 61 is 8 semitones below key 69, so about 277.18 Hz.
    EXPECT_NEAR (calls->publishedHz[61], 440.0 * std::pow (2.0, -8.0 / 12.0), 1.0e-6);
    EXPECT_TRUE (mts.getSclFilePath().isEmpty());
}

TEST_F (MTSMasterTuning, NoteQueriesKeepWorkingWhileTuningsAreReplaced)
{
    const auto scale = write ("fifths.scl", fifthsScale);
    std::atomic<bool> done { false };
    std::atomic<int> readsOutsideBothTunings { 0 };

    std::thread clockThread (
        [&]
        {
            // The two tunings give key 61 a retuning of either 0 or 6.01955 semitones; any other
            // reading would be a mix of both.
            const auto fifth = 12.0 * std::log2 (1.5) - 1.0;

            while (! done.load())
            {
                const auto r = mts.getRetuningSemitones (61);

                if (std::abs (r) > 1.0e-9 && std::abs (r - fifth) > 1.0e-9)
                    ++readsOutsideBothTunings;
            }
        });

    for (int i = 0; i < 200; ++i)
    {
        mts.loadSclFile (scale);
        mts.resetTuning();
    }

    // The reader loops until it sees this flag, so it must be set before the join or the join
    // would never return.
    done.store (true);
    clockThread.join();
    EXPECT_EQ (readsOutsideBothTunings.load(), 0);
}

} // namespace
} // namespace kalvo
