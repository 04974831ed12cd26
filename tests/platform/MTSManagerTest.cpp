/*
 * Checks the modes of MTSManager, off, client and master, mostly against a fake library that
 * serves prepared answers and records what is called. The manager is one object for the whole
 * process, so the fixture installs a fresh fake before each of its tests and a missing library
 * after it. Tests outside the fixture that switch modes install the missing library themselves.
 * Mode changes decide whether the note queries are answered by the library, by the manager's own
 * tuning or as plain equal temperament.
 */
#include "base/Logger.h"
#include "platform/MTSManager.h"
#include "support/FakeMTSLibrary.h"
#include "support/SessionLogSince.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalvo
{
namespace
{

using test::SessionLogSince;

class MTSManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MTSManager::instance().setLibraryForTesting (std::make_unique<test::FakeMTSLibrary> (calls));
    }
    void TearDown() override { MTSManager::instance().setLibraryForTesting (MTSLibrary::createMissing()); }

    // Shared with the fake, which is handed over to the manager. The record therefore stays
    // readable in the test even when the manager drops the library.
    std::shared_ptr<test::FakeMTSLibrary::Calls> calls = std::make_shared<test::FakeMTSLibrary::Calls>();
    MTSManager& mts = MTSManager::instance();
};

TEST_F (MTSManagerTest, OffAnswersTwelveToneEqualTemperament)
{
    // Answers that differ from equal temperament, so that asking the library while off would show.
    calls->retuning[60] = 0.25;
    calls->filtered[61] = true;
    EXPECT_EQ (mts.getMode(), MTSManager::off);
    EXPECT_DOUBLE_EQ (mts.getRetuningSemitones (60), 0.0);
    EXPECT_FALSE (mts.shouldFilterNote (61));
    EXPECT_EQ (mts.getScaleName(), "12-TET");
    EXPECT_FALSE (mts.isConnected());
}

TEST_F (MTSManagerTest, ClientFollowsTheMasterAndRegistersOnce)
{
    calls->retuning[60] = -0.31;
    calls->filtered[61] = true;
    calls->otherMasterPresent = true;
    calls->scaleName = "Pelog";

    mts.setMode (MTSManager::client);
    EXPECT_DOUBLE_EQ (mts.getRetuningSemitones (60), -0.31);
    EXPECT_TRUE (mts.shouldFilterNote (61));
    EXPECT_EQ (mts.getScaleName(), "Pelog");
    EXPECT_TRUE (mts.isConnected());

    mts.setMode (MTSManager::off);
    mts.setMode (MTSManager::client);
    // Going off keeps the client registration, so coming back uses it again and the count stays at
    // 1.
    EXPECT_EQ (calls->clientRegistrations, 1);
}

TEST_F (MTSManagerTest, ClientWithoutAHandleAnswersAsOff)
{
    calls->clientRegistrationFails = true;
    calls->retuning[60] = 0.5;
    mts.setMode (MTSManager::client);
    // The mode stays on client although the registration failed; the queries fall back to equal
    // temperament and the prepared 0.5 is not used.
    EXPECT_EQ (mts.getMode(), MTSManager::client);
    EXPECT_DOUBLE_EQ (mts.getRetuningSemitones (60), 0.0);
    EXPECT_EQ (mts.getScaleName(), "12-TET");
}

TEST_F (MTSManagerTest, MasterPublishesEqualTemperamentAndDeregistersOnLeaving)
{
    mts.setMode (MTSManager::master);
    EXPECT_EQ (mts.getMode(), MTSManager::master);
    EXPECT_TRUE (mts.isConnected());
    EXPECT_EQ (mts.getNumClients(), 3);
    // Note 69 is the A at 440 Hz, and in equal temperament it needs no retuning.
    EXPECT_NEAR (calls->publishedA4, 440.0, 1e-9);
    EXPECT_EQ (calls->publishedName, "12-TET");
    EXPECT_DOUBLE_EQ (mts.getRetuningSemitones (69), 0.0);

    mts.setMode (MTSManager::client);
    EXPECT_EQ (calls->masterDeregistrations, 1);
    mts.setMode (MTSManager::master);
    // Unlike a client, a master gives up its registration on leaving, so entering again makes a
    // second one.
    EXPECT_EQ (calls->masterRegistrations, 2);
}

TEST_F (MTSManagerTest, MasterRefusedWhileAnotherMasterRunsRevertsToOff)
{
    calls->otherMasterPresent = true;
    mts.setMode (MTSManager::master);
    EXPECT_EQ (mts.getMode(), MTSManager::off);
    EXPECT_FALSE (mts.isConnected());
    // The other master is noticed before any attempt to register, so the count stays at 0.
    EXPECT_EQ (calls->masterRegistrations, 0);
}

// Without the library a client has nothing to follow: it stays off and the log
// says what is missing. A master is entered unregistered: its tuning answers the
// note queries (Kalvo's own instruments follow it) and nothing is published.
TEST (MTSManager, WithoutTheLibraryAClientStaysOffAndAMasterTunesOnlyKalvo)
{
    auto& mts = MTSManager::instance();
    mts.setLibraryForTesting (MTSLibrary::createMissing());
    EXPECT_FALSE (mts.isLibraryAvailable());
    // Created before the mode is set, so that the messages of the change fall within what it
    // covers.
    const SessionLogSince clientLog;
    mts.setMode (MTSManager::client);
    EXPECT_EQ (mts.getMode(), MTSManager::off);
    EXPECT_FALSE (mts.isConnected());
    EXPECT_EQ (mts.getScaleName(), "12-TET");
    EXPECT_TRUE (clientLog.contains ("MTS-ESP: libMTS.so is missing; tuning stays off"));

    const SessionLogSince masterLog;
    mts.setMode (MTSManager::master);
    EXPECT_EQ (mts.getMode(), MTSManager::master);
    EXPECT_FALSE (mts.isConnected()) << "not registered with a library that is not there";
    EXPECT_EQ (mts.getNumClients(), 0);
    EXPECT_TRUE (masterLog.contains ("MTS-ESP: libMTS.so is missing; the tuning retunes Kalvo's own instruments only"));
    EXPECT_FALSE (masterLog.contains ("Registered as master"));

    const juce::TemporaryFile file (".scl");
    // A Scala file: a description, the number of degrees and then one ratio a line, the last being
    // the octave.
    ASSERT_TRUE (file.getFile().replaceWithText ("Two fifths\n2\n3/2\n2/1\n"));
    ASSERT_TRUE (mts.loadSclFile (file.getFile()));
    EXPECT_EQ (mts.getScaleName(), "Two fifths");
    // Key 61 is the first degree above 60, the ratio 3/2, which is about 7.02 semitones. Equal
    // temperament already gives it 1, so the retuning is about 6.02.
    EXPECT_NEAR (mts.getRetuningSemitones (61), 1200.0 * std::log2 (1.5) / 100.0 - 1.0, 1.0e-6);

    const SessionLogSince offLog;
    mts.setMode (MTSManager::off);
    EXPECT_FALSE (offLog.contains ("is missing")) << "off needs no library";
    // The loaded scale no longer answers once the mode is off, even though it was in use a moment
    // before.
    EXPECT_DOUBLE_EQ (mts.getRetuningSemitones (61), 0.0);
    mts.setLibraryForTesting (MTSLibrary::createMissing());
}

TEST (MTSManager, ModeNamesRoundTrip)
{
    EXPECT_EQ (MTSManager::modeFromString ("client"), 1);
    EXPECT_EQ (MTSManager::modeFromString ("master"), 2);
    // Names are matched with their case, and an unknown one gives 0, which is off. In the other
    // direction a number out of range, such as 7, becomes "off".
    EXPECT_EQ (MTSManager::modeFromString ("Master"), 0);
    EXPECT_EQ (MTSManager::modeToString (1), "client");
    EXPECT_EQ (MTSManager::modeToString (2), "master");
    EXPECT_EQ (MTSManager::modeToString (7), "off");
}

// load() hands back an object even when the library is not found, so the result can be asked
// directly. The test expects a machine on which the library cannot be loaded.
TEST (MTSManager, LoaderReportsAMissingLibrary) { EXPECT_FALSE (MTSLibrary::load()->isAvailable()); }

} // namespace
} // namespace kalvo
