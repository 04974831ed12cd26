/*
 * Starts and destroys KalvoEngine hosts on fake sound cards and checks what each start opens,
 * logs, saves and cleans up. The fixture points the home and configuration variables at a private
 * folder, so hosts made one after another in a test share settings like successive runs of the
 * program. A start reports whether it used the saved set-up, the default device or nothing at all.
 * Saving happens both after a delay on the message loop and when the host is destroyed, so the
 * tests control which of the two can have run.
 */
#include "base/AppDataDirectory.h"
#include "core/host/KalvoEngine.h"
#include "base/Logger.h"
#include "engine/plugins/MidiTapPlugin.h"
#include "engine/Edit.h"
#include "engine/Renderer.h"
#include "engine/plugins/ToneGeneratorPlugin.h"
#include "support/ChildProcessHelpers.h"
#include "support/MessageLoopWaits.h"
#include "support/FakeAudioDevice.h"

#include <gtest/gtest.h>

using namespace kalvo;
using kalvo::test::FakeDeviceBehaviour;
using kalvo::test::FakeDeviceSettings;

namespace
{
// Kept outside the fake library because the host owns and destroys the fake; the counts can still
// be read afterwards.
struct RexCalls
{
    int initialised = 0, shutDown = 0;
};

struct FakeRexLibrary : public RexLibrary
{
    explicit FakeRexLibrary (RexCalls& c) : calls (c) {}
    bool initialise() override
    {
        ++calls.initialised;
        running = true;
        return true;
    }
    void shutdown() override
    {
        ++calls.shutDown;
        running = false;
    }
    bool isRunning() const override { return running; }

    RexCalls& calls;
    bool running = false;
};

FakeDeviceSettings soundCard (const juce::String& type = "ALSA", const juce::String& name = "Fake Card")
{
    FakeDeviceSettings s;
    s.typeName = type;
    s.deviceName = name;
    // Four outputs leave room for the four-bit masks, and for telling a chosen set-up from the
    // default two.
    s.numOutputs = 4;
    s.runsCallbacks = false;
    return s;
}

/** A private home folder: the application folder, its settings and the documents live there. */
class KalvoEngineTest : public ::testing::Test
{
protected:
    juce::TemporaryFile tempHome;
    // Declaration order matters: home is taken from tempHome, and both variables are built from
    // home. They are all in place before a test body can create a host.
    juce::File home = tempHome.getFile();
    test::ScopedEnvironmentVariable homeVariable { "HOME", home.getFullPathName() };
    test::ScopedEnvironmentVariable configVariable { "XDG_CONFIG_HOME",
                                                     home.getChildFile (".config").getFullPathName() };
    RexCalls rexCalls;

    void SetUp() override { home.createDirectory(); }
    void TearDown() override { home.deleteRecursively(); }

    // Each call acts as a new program start over the same home folder. An empty device list stands
    // for a machine with no audio back end.
    std::unique_ptr<KalvoEngine> makeHost (std::vector<FakeDeviceSettings> devices)
    {
        KalvoEngine::Setup setup;
        setup.engineBehaviour = std::make_unique<FakeDeviceBehaviour> (std::move (devices));
        setup.rexLibrary = std::make_unique<FakeRexLibrary> (rexCalls);
        return std::make_unique<KalvoEngine> (std::move (setup));
    }

    static juce::String savedSettings()
    {
        return getAppDataDirectory().getChildFile ("Settings.xml").loadFileAsString();
    }

    static void runMessageLoop (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    static juce::String logText()
    {
        // Flushing first brings messages still waiting to be written into the file before it is
        // read.
        Logger::instance().flush();
        return Logger::instance().getLogFile().loadFileAsString();
    }

    static void chooseOutputs (KalvoEngine& host, int mask)
    {
        auto& adm = host.getDeviceManager().deviceManager;
        auto setup = adm.getAudioDeviceSetup();
        // With the default flag left on, the device manager would pick the channels itself and
        // ignore the mask.
        setup.useDefaultOutputChannels = false;
        setup.outputChannels = mask;
        // Passing true marks the set-up as chosen by the user, which makes the device manager keep
        // it as state that can be saved. A failed ASSERT leaves this helper only, not the calling
        // test.
        ASSERT_TRUE (adm.setAudioDeviceSetup (setup, true).isEmpty());
    }

    static int openOutputMask (KalvoEngine& host)
    {
        // Bit n stands for output n, so 0b1010 means outputs 1 and 3.
        return host.getDeviceManager().deviceManager.getAudioDeviceSetup().outputChannels.getBitRangeAsInt (0, 8);
    }
};
} // namespace

TEST_F (KalvoEngineTest, FirstStartOpensTheDefaultDeviceWithTwoOutputsAndSavesNothing)
{
    auto host = makeHost ({ soundCard() });

    EXPECT_FALSE (host->audioInitFailed());
    EXPECT_EQ (host->getAudioInitSource(), "default device");
    auto* device = host->getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0);
    // The fake card offers four outputs, so two is what the host asked for and not the limit of
    // the card.
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);

    test::waitForTimerTurn (KalvoEngine::deviceStateSaveDelayMs); // a save would have come by now
    // Destroying the host is the other moment a save can happen, so the file is checked after both
    // the delay and the destruction.
    host.reset();
    EXPECT_FALSE (savedSettings().contains (KalvoEngine::audioDeviceStateKey));
}

TEST_F (KalvoEngineTest, WithoutAnyBackEndTheHostReportsItAndStillRendersOffline)
{
    auto host = makeHost ({});

    EXPECT_TRUE (host->audioInitFailed());
    EXPECT_EQ (host->getAudioInitSource(), "all backends failed");
    EXPECT_TRUE (logText().contains ("All audio backends failed to initialise!"));

    auto edit = engine::Edit::createEmpty (host->getEngine());
    auto* track = edit->insertNewAudioTrack();
    track->pluginList.insertPlugin (
        edit->getPluginCache().createNewPlugin (engine::ToneGeneratorPlugin::xmlTypeName, {}), 0);

    engine::Renderer::Parameters params;
    params.sampleRate = 48000.0;
    params.time = { 0.0, 0.05 };
    juce::AudioBuffer<float> out;
    EXPECT_TRUE (engine::Renderer::renderToBuffer (*edit, params, out).isEmpty());
    // The level is checked as well, since a render without an error could still be silent.
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.9f);
}

TEST_F (KalvoEngineTest, AChosenSetUpIsSavedAndOpensOnTheNextStart)
{
    {
        auto host = makeHost ({ soundCard() });
        // All four outputs differ from the default two, so finding this mask again proves it was
        // restored. Leaving the scope destroys the host, which writes the set-up; no message loop
        // has run to do it earlier.
        chooseOutputs (*host, 0b1111);
    }

    EXPECT_TRUE (savedSettings().contains ("DEVICESETUP"));

    auto host = makeHost ({ soundCard() });
    EXPECT_EQ (host->getAudioInitSource(), "saved state");
    EXPECT_EQ (openOutputMask (*host), 0b1111);
}

TEST_F (KalvoEngineTest, ASavedDeviceThatIsGoneFallsBackToTheDefaultDevice)
{
    {
        auto host = makeHost ({ soundCard ("ALSA", "Old Card") });
        chooseOutputs (*host, 0b11);
    }

    // The type is the same but the name differs, so the saved state loads and yet names a device
    // that cannot be opened.
    auto host = makeHost ({ soundCard ("ALSA", "New Card") });
    EXPECT_EQ (host->getAudioInitSource(), "default device");
    EXPECT_EQ (host->getDeviceManager().getCurrentAudioDevice()->getName(), "New Card");
    EXPECT_TRUE (
        logText().contains ("Saved audio state loaded but device did not open  -  will fall through to defaults"));
}

TEST_F (KalvoEngineTest, OutputMaskGapsAreFilledExceptOnAsio)
{
    struct Case
    {
        const char* type;
        int mask;
        int expected;
    };

    // Gaps are filled up to the highest chosen output: 0b1010 becomes 0b1111, while 0b0011 has no
    // gap and stays. ASIO keeps 0b1010 as it is.
    for (auto c : { Case { "ALSA", 0b1010, 0b1111 }, Case { "ASIO", 0b1010, 0b1010 }, Case { "ALSA", 0b0011, 0b0011 } })
    {
        SCOPED_TRACE (juce::String (c.type) + " " + juce::String (c.mask));
        auto host = makeHost ({ soundCard (c.type) });
        // Earlier passes leave their saved set-up in the same home folder, so every pass sets its
        // own mask.
        chooseOutputs (*host, c.mask);

        host->fillOutputChannelMaskGaps();
        EXPECT_EQ (openOutputMask (*host), c.expected);
    }
}

TEST_F (KalvoEngineTest, ADeviceChangeIsSavedHalfASecondLater)
{
    auto host = makeHost ({ soundCard() });
    chooseOutputs (*host, 0b11);

    // Long enough for the change message to be delivered, but well short of the delay, so nothing
    // may be written yet.
    runMessageLoop (KalvoEngine::deviceStateSaveDelayMs / 3);
    EXPECT_FALSE (savedSettings().contains ("DEVICESETUP"));

    // Waits for the condition and not for a fixed time, so a slow machine does not fail the test.
    EXPECT_TRUE (test::pumpUntil ([] { return savedSettings().contains ("DEVICESETUP"); }));
}

TEST_F (KalvoEngineTest, ADelayedSaveAfterTheHostWentDoesNothing)
{
    auto host = makeHost ({ soundCard() });
    chooseOutputs (*host, 0b11);
    test::flushMessages(); // the change notification schedules its save
    host.reset();

    // The host saved its set-up as it went; the delayed save must leave the file alone.
    const auto settings = getAppDataDirectory().getChildFile ("Settings.xml");
    ASSERT_TRUE (savedSettings().contains ("DEVICESETUP"));
    // Replaces the content with a text the host would not write, so any late save shows up as a
    // difference.
    settings.replaceWithText ("<PROPERTIES/>");

    test::waitForTimerTurn (KalvoEngine::deviceStateSaveDelayMs);
    EXPECT_EQ (savedSettings(), "<PROPERTIES/>");
}

TEST_F (KalvoEngineTest, EachRunGetsItsOwnFolderInTheBaseTemporaryFolder)
{
    auto base = getAppDataDirectory().getChildFile ("Temporary");
    base.createDirectory();
    auto oldFile = base.getChildFile ("old.tmp");
    oldFile.replaceWithText ("x");
    // Set after the text is written, because writing would make the file recent again. The next
    // host start deletes this 25-hour-old entry and keeps the one that is an hour old.
    oldFile.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (25));
    auto recentFolder = base.getChildFile ("recent");
    recentFolder.createDirectory();
    recentFolder.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));

    juce::File firstRun;
    {
        auto host = makeHost ({ soundCard() });
        firstRun = host->getEngine().getTemporaryFileManager().getTempDirectory();

        EXPECT_FALSE (oldFile.exists());
        EXPECT_TRUE (recentFolder.isDirectory());
        EXPECT_EQ (firstRun.getParentDirectory(), base);
        EXPECT_TRUE (firstRun.isDirectory());
        EXPECT_TRUE (firstRun.getFileName().startsWith ("inst_"));
        // "inst_" has 5 characters and 8 hexadecimal digits follow, which makes 13.
        EXPECT_EQ (firstRun.getFileName().length(), 13);
        EXPECT_TRUE (firstRun.getFileName().substring (5).containsOnly ("0123456789abcdef"));
        // Puts a file in the run's folder, so its removal has to cope with content.
        firstRun.getChildFile ("freeze.wav").replaceWithText ("x");
    }

    EXPECT_FALSE (firstRun.exists());

    auto host = makeHost ({ soundCard() });
    auto secondRun = host->getEngine().getTemporaryFileManager().getTempDirectory();
    EXPECT_EQ (secondRun.getParentDirectory(), base); // not nested in the last run's folder
    EXPECT_NE (secondRun, firstRun);
}

TEST_F (KalvoEngineTest, BuiltInTypesRegisterInProjectFormatOrder)
{
    auto host = makeHost ({ soundCard() });

    juce::StringArray table;
    for (auto* id : KalvoEngine::builtInPluginTypeIDs)
        table.add (id);

    // Starting at -1 lets the first type have index 0. An ID missing from the table also gives -1,
    // which is never greater than lastIndex, so it fails too, as does a repeated one.
    int lastIndex = -1;
    for (auto& id : host->getEngine().getPluginManager().getBuiltInTypeIDs())
    {
        // The engine's own types share this list and have no place in the table.
        if (! id.startsWith ("kalvo_"))
            continue;

        auto index = table.indexOf (id);
        EXPECT_GT (index, lastIndex) << id;
        lastIndex = index;
    }

    auto edit = engine::Edit::createEmpty (host->getEngine());
    auto tap = edit->getPluginCache().createNewPlugin (MidiTapPlugin::xmlTypeName, {});
    // The cast checks the class that was really created, not just the ID it reports.
    ASSERT_NE (dynamic_cast<MidiTapPlugin*> (tap.get()), nullptr);
    EXPECT_EQ (tap->getPluginType(), "kalvo_midi_tap");
}

TEST_F (KalvoEngineTest, RexLibraryAndPresetsComeUpAndGoWithTheHost)
{
    auto presets = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                       .getChildFile ("Kalvo")
                       .getChildFile ("Presets");

    {
        auto host = makeHost ({ soundCard() });
        EXPECT_EQ (rexCalls.initialised, 1);
        EXPECT_TRUE (host->getRexLibrary().isRunning());
        // The test never creates this folder itself, so its presence shows that the host did.
        EXPECT_TRUE (presets.isDirectory());
        EXPECT_EQ (host->getPresetManager().getPresetsFolder(), presets);
    }

    EXPECT_EQ (rexCalls.shutDown, 1);
}

// Needs neither a host nor a home folder, so it runs without the fixture. It asks for the
// platform's real library object, which must exist even though it cannot start.
TEST (RexLibrary, IsMissingOnLinux)
{
    auto rex = RexLibrary::createForPlatform();
    EXPECT_FALSE (rex->initialise());
    EXPECT_FALSE (rex->isRunning());
}
