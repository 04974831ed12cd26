/*
 * Opens the real plugin, audio settings and scan helper windows and checks their names, sizes and
 * contents. Each test runs with home and configuration folders of its own, set before an engine is
 * made. The two dialog tests build an engine on a fake audio card first and delete their dialog
 * before that engine goes; the scan helper brings its own engine and must have no audio devices.
 */
#include "UiTestHelpers.h"

#include "ui/dialogs/DialogScale.h"
#include "core/host/KalvoEngine.h"
#include "ui/dialogs/EngineDialogs.h"
#include "ui/dialogs/ScaledDialogContent.h"
#include "support/FakeAudioDevice.h"
#include "ui/ScanHelperWindow.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
struct PrivateHome : public ::testing::Test
{
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "needs a display (run under xvfb-run -a)";
    }

    void TearDown() override { home.deleteRecursively(); }

    // The order of these members matters: the path has to exist before the two variables that use
    // it. As members they are set before the test body creates an engine, and they are restored
    // after TearDown has removed the folder.
    juce::TemporaryFile tempHome;
    juce::File home = tempHome.getFile();
    ScopedEnvironmentVariable homeVariable { "HOME", home.getFullPathName() };
    ScopedEnvironmentVariable configVariable { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName() };
};

std::unique_ptr<KalvoEngine> makeEngineHost()
{
    FakeDeviceSettings card;
    // The engine gets one fake card with its callbacks turned off, so these tests need no sound
    // hardware.
    card.runsCallbacks = false;
    KalvoEngine::Setup setup;
    setup.engineBehaviour = std::make_unique<FakeDeviceBehaviour> (std::vector<FakeDeviceSettings> { card });
    // Names the application's own binary, because the running program here is the test executable.
    setup.scanWorkerExecutable = getBinary ("Kalvo");
    return std::make_unique<KalvoEngine> (std::move (setup));
}
} // namespace

TEST_F (PrivateHome, ThePluginsDialogListsTheKnownPluginsAtTheUiScale)
{
    auto host = makeEngineHost();
    const auto formats = host->getEngine().getPluginManager().pluginFormatManager.getFormats();
    EXPECT_TRUE (std::any_of (formats.begin(), formats.end(), [] (auto* f) { return f->getName() == "CLAP"; }));

    const auto previous = currentUiScale.load();
    currentUiScale = 1.5f;
    // The raised scale is needed just for this call. It is put back before the first assertion, so
    // a failure cannot leave 1.5 behind for later tests.
    juce::Component::SafePointer<juce::DialogWindow> dialog (showPluginList (*host));
    currentUiScale = previous;
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Plugins");
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());

    auto* wrapper = dynamic_cast<ScaledDialogContent*> (dialog->getContentComponent());
    ASSERT_NE (wrapper, nullptr);
    auto* list = dynamic_cast<juce::PluginListComponent*> (wrapper->getContent());
    ASSERT_NE (list, nullptr);
    // The list keeps its unscaled size and the transform enlarges it, so the wrapper needs at
    // least 800 * 1.5 = 1200 in width.
    EXPECT_EQ (list->getWidth(), 800);
    EXPECT_EQ (list->getHeight(), 600);
    EXPECT_EQ (list->getTransform(), juce::AffineTransform::scale (1.5f));
    EXPECT_GE (wrapper->getWidth(), 1200);
    // The safe pointer does not own the dialog. It is deleted here, while the engine it shows
    // still exists.
    delete dialog.getComponent();
}

TEST_F (PrivateHome, TheAudioSettingsDialogShowsTheDeviceSelector)
{
    auto host = makeEngineHost();
    juce::Component::SafePointer<juce::DialogWindow> dialog (showAudioSettings (*host));
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Audio Settings");
    auto* content = dialog->getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 440);
    EXPECT_EQ (content->getHeight(), 620);
    // As above, the dialog has to go before the host is destroyed at the end of the scope.
    delete dialog.getComponent();
}

TEST_F (PrivateHome, TheScanHelperWindowHasItsOwnEngineWithoutAudioDevices)
{
    ScanHelperWindow helper (getBinary ("Kalvo"));
    EXPECT_EQ (helper.getName(), "Kalvo Plugin Scanner");
    EXPECT_TRUE (helper.isVisible());
    EXPECT_EQ (helper.getWidth(), ScanHelperWindow::width);
    ASSERT_NE (helper.getPluginList(), nullptr);

    auto& engine = helper.getEngine();
    // No device types at all, which is stricter than no open device: the helper has nothing it
    // could open.
    EXPECT_TRUE (engine.getDeviceManager().deviceManager.getAvailableDeviceTypes().isEmpty());
    EXPECT_EQ (engine.getDeviceManager().getCurrentAudioDevice(), nullptr);

    const auto formats = engine.getPluginManager().pluginFormatManager.getFormats();
    // The helper's separate engine must know the CLAP format too, or it could not scan such
    // plugins.
    EXPECT_TRUE (std::any_of (formats.begin(), formats.end(), [] (auto* f) { return f->getName() == "CLAP"; }));
    EXPECT_NE (engine.getPluginManager().scanAbortCallback, nullptr);
}
