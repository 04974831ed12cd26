#include "UiTestHelpers.h"

#include "ui/dialogs/DialogScale.h"
#include "core/host/KalvoEngine.h"
#include "ui/dialogs/EngineDialogs.h"
#include "ui/dialogs/ScaledDialogContent.h"
#include "ui/dialogs/ScanListTableModel.h"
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

    juce::TemporaryFile tempHome;
    juce::File home = tempHome.getFile();
    ScopedEnvironmentVariable homeVariable { "HOME", home.getFullPathName() };
    ScopedEnvironmentVariable configVariable { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName() };
};

std::unique_ptr<KalvoEngine> makeEngineHost()
{
    FakeDeviceSettings card;
    card.runsCallbacks = false;
    KalvoEngine::Setup setup;
    setup.engineBehaviour = std::make_unique<FakeDeviceBehaviour> (std::vector<FakeDeviceSettings> { card });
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
    juce::Component::SafePointer<juce::DialogWindow> dialog (showPluginList (*host));
    currentUiScale = previous;
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Plugins");
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());

    auto* wrapper = dynamic_cast<ScaledDialogContent*> (dialog->getContentComponent());
    ASSERT_NE (wrapper, nullptr);
    auto* list = dynamic_cast<juce::PluginListComponent*> (wrapper->getContent());
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getWidth(), 800);
    EXPECT_EQ (list->getHeight(), 600);
    EXPECT_EQ (list->getTransform(), juce::AffineTransform::scale (1.5f));
    EXPECT_GE (wrapper->getWidth(), 1200);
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
    EXPECT_TRUE (engine.getDeviceManager().deviceManager.getAvailableDeviceTypes().isEmpty());
    EXPECT_EQ (engine.getDeviceManager().getCurrentAudioDevice(), nullptr);

    const auto formats = engine.getPluginManager().pluginFormatManager.getFormats();
    EXPECT_TRUE (std::any_of (formats.begin(), formats.end(), [] (auto* f) { return f->getName() == "CLAP"; }));
    EXPECT_NE (engine.getPluginManager().scanAbortCallback, nullptr);
}

TEST_F (PrivateHome, ThePluginsDialogSaysWhyEachFailedFileIsSkipped)
{
    auto host = makeEngineHost();
    auto& known = host->getEngine().getPluginManager().knownPluginList;
    juce::VST3PluginFormat vst3;
    const auto vst3Folder = juce::File (KALVO_TEST_PLUGIN_DIR).getChildFile ("vst3");
    const auto crashing = vst3Folder.getChildFile ("KalvoTestAbort.vst3").getFullPathName();
    const auto empty = vst3Folder.getChildFile ("KalvoTestBrokenFactory.vst3").getFullPathName();

    for (const auto& file : { crashing, empty })
    {
        juce::OwnedArray<juce::PluginDescription> found;
        known.scanAndAddFile (file, true, found, vst3);
        known.scanFinished();
        EXPECT_TRUE (found.isEmpty()) << file;
    }

    juce::Component::SafePointer<juce::DialogWindow> dialog (showPluginList (*host));
    ASSERT_NE (dialog, nullptr);
    auto* content = dialog->getContentComponent();
    auto* list = dynamic_cast<juce::PluginListComponent*> (content);
    if (auto* wrapper = dynamic_cast<ScaledDialogContent*> (content))
        list = dynamic_cast<juce::PluginListComponent*> (wrapper->getContent());
    ASSERT_NE (list, nullptr);
    auto* model = dynamic_cast<ScanListTableModel*> (list->getTableListBox().getModel());
    ASSERT_NE (model, nullptr);

    std::map<juce::String, juce::String> shown;
    for (int row = 0; row < model->getNumRows(); ++row)
        shown[model->getCellText (row, ScanListTableModel::nameColumn)] =
            model->getCellText (row, ScanListTableModel::descriptionColumn);

    EXPECT_EQ (shown[crashing], "Skipped: it crashed the scan worker");
    EXPECT_EQ (shown[empty], "Skipped: it offers no plug-in (its factory is missing or broken)");

    // What a person sees: the rows in the failure colour, with the reason, not the library's words.
    auto& table = list->getTableListBox();
    table.setSize (800, 400);
    const auto image = table.createComponentSnapshot (table.getLocalBounds(), false, 1.0f);
    savePng (image, "plugin-list-failures");
    EXPECT_GT (image.getWidth() * image.getHeight() - countPixelsUnlike (image, juce::Colours::red), 50);
    delete dialog.getComponent();
}
