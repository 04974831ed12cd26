#include "base/Logger.h"
#include "platform/MTSManager.h"
#include "support/FakeMTSLibrary.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

/** How many lines of the session log so far hold the text. */
int sessionLogCount (const juce::String& text)
{
    Logger::instance().flush();
    int count = 0;

    for (const auto& line : juce::StringArray::fromLines (Logger::instance().getLogFile().loadFileAsString()))
        count += line.contains (text) ? 1 : 0;

    return count;
}

class MTSManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MTSManager::instance().setLibraryForTesting (std::make_unique<test::FakeMTSLibrary> (calls));
    }
    void TearDown() override { MTSManager::instance().setLibraryForTesting (MTSLibrary::createMissing()); }

    std::shared_ptr<test::FakeMTSLibrary::Calls> calls = std::make_shared<test::FakeMTSLibrary::Calls>();
    MTSManager& mts = MTSManager::instance();
};

TEST_F (MTSManagerTest, OffAnswersTwelveToneEqualTemperament)
{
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
    EXPECT_EQ (calls->clientRegistrations, 1);
}

TEST_F (MTSManagerTest, ClientWithoutAHandleAnswersAsOff)
{
    calls->clientRegistrationFails = true;
    calls->retuning[60] = 0.5;
    mts.setMode (MTSManager::client);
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
    EXPECT_NEAR (calls->publishedA4, 440.0, 1e-9);
    EXPECT_EQ (calls->publishedName, "12-TET");
    EXPECT_DOUBLE_EQ (mts.getRetuningSemitones (69), 0.0);

    mts.setMode (MTSManager::client);
    EXPECT_EQ (calls->masterDeregistrations, 1);
    mts.setMode (MTSManager::master);
    EXPECT_EQ (calls->masterRegistrations, 2);
}

TEST_F (MTSManagerTest, MasterRefusedWhileAnotherMasterRunsRevertsToOff)
{
    calls->otherMasterPresent = true;
    mts.setMode (MTSManager::master);
    EXPECT_EQ (mts.getMode(), MTSManager::off);
    EXPECT_FALSE (mts.isConnected());
    EXPECT_EQ (calls->masterRegistrations, 0);
}

// Without the library neither role is entered: the mode stays off, every query
// answers as off, and the log says what is missing.
TEST (MTSManager, WithoutTheLibraryTuningStaysOffAndTheLogSaysWhy)
{
    auto& mts = MTSManager::instance();
    mts.setLibraryForTesting (MTSLibrary::createMissing());
    EXPECT_FALSE (mts.isLibraryAvailable());
    const auto said = [] { return sessionLogCount ("MTS-ESP: libMTS.so is missing; tuning stays off"); };

    for (int mode : { MTSManager::client, MTSManager::master })
    {
        SCOPED_TRACE (mode);
        const auto before = said();
        mts.setMode (mode);
        EXPECT_EQ (mts.getMode(), MTSManager::off);
        EXPECT_FALSE (mts.isConnected());
        EXPECT_DOUBLE_EQ (mts.getRetuningSemitones (64), 0.0);
        EXPECT_FALSE (mts.shouldFilterNote (64));
        EXPECT_EQ (mts.getScaleName(), "12-TET");
        EXPECT_FALSE (mts.loadSclFile (juce::File())) << "no master to load into";
        EXPECT_EQ (said(), before + 1);
    }

    const auto before = said();
    mts.setMode (MTSManager::off);
    EXPECT_EQ (said(), before) << "off needs no library";
}

TEST (MTSManager, ModeNamesRoundTrip)
{
    EXPECT_EQ (MTSManager::modeFromString ("client"), 1);
    EXPECT_EQ (MTSManager::modeFromString ("master"), 2);
    EXPECT_EQ (MTSManager::modeFromString ("Master"), 0);
    EXPECT_EQ (MTSManager::modeToString (1), "client");
    EXPECT_EQ (MTSManager::modeToString (2), "master");
    EXPECT_EQ (MTSManager::modeToString (7), "off");
}

TEST (MTSManager, LoaderReportsAMissingLibrary) { EXPECT_FALSE (MTSLibrary::load()->isAvailable()); }

} // namespace
} // namespace kalvo
