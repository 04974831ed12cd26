/*
 * Connects plug-in scanning to the engine and opens the plug-in list and audio settings dialogs.
 * installPluginScanner hands a scanner to the engine's known plug-in list, and showPluginList
 * shows the known list together with the recorded scan failures. Both dialogs are built the same
 * way: the content component is created, given to the launch options as owned, and launched.
 */
#include "core/KalvoEngine.h"

#include "core/DialogScale.h"
#include "core/KalvoPluginScanner.h"
#include "core/ScanListTableModel.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace kalvo
{

namespace
{
constexpr int pluginListWidth = 800, pluginListHeight = 600;
constexpr int audioSettingsWidth = 440, audioSettingsHeight = 620, audioSettingsMargin = 12;

/** The "Audio Settings" dialog's content: the device selector with a margin. */
class AudioSettingsContent : public juce::Component
{
public:
    // The selector accepts 0 to 512 inputs and 1 to 512 outputs, so a device without inputs will
    // do but an output is asked for. The flags hide the MIDI inputs and MIDI output, show channels
    // as stereo pairs and put the advanced options behind a button.
    AudioSettingsContent (juce::AudioDeviceManager& devices, juce::Colour backgroundColour)
        : background (backgroundColour), selector (std::make_unique<juce::AudioDeviceSelectorComponent> (
                                             devices, 0, 512, 1, 512, false, false, true, true))
    {
        addAndMakeVisible (*selector);
        // setSize calls resized at once, so the selector has to exist by now. At this size the
        // margin leaves it 416 x 596.
        setSize (audioSettingsWidth, audioSettingsHeight);
    }

    ~AudioSettingsContent() override { selector.reset(); }

    void paint (juce::Graphics& g) override { g.fillAll (background); }

    void resized() override
    {
        auto area = getLocalBounds().reduced (audioSettingsMargin);
        selector->setBounds (area.getX(), area.getY(), juce::jmax (0, area.getWidth()),
                             juce::jmax (0, area.getHeight()));
    }

private:
    juce::Colour background;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;
};
} // namespace

KalvoEngine::DialogColours KalvoEngine::DialogColours::fromLookAndFeel()
{
    auto windowColour = []
    { return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId); };
    return { windowColour, windowColour };
}

juce::File KalvoEngine::getScanFailuresFile (engine::Engine& e)
{
    return e.getPropertyStorage().getAppPrefsFolder().getChildFile ("KalvoPluginScanFailures.xml");
}

void KalvoEngine::installPluginScanner (engine::Engine& e, const juce::File& workerExecutable,
                                        std::shared_ptr<ScanFailureList> failures)
{
    auto& plugins = e.getPluginManager();

    KalvoPluginScanner::Options options;
    options.routeWaveShellInProcess = true;
    options.workerExecutable = workerExecutable;
    options.failures = failures;
    auto scanner = std::make_unique<KalvoPluginScanner> (options);
    // Taken before the move below, which leaves scanner empty.
    auto* raw = scanner.get();

    // The list owns the scanner from here on; the callback lives no longer than the engine.
    plugins.scanAbortCallback = [raw] { raw->abortRequested = true; };
    plugins.knownPluginList.setCustomScanner (std::move (scanner));

    // A null failure list is accepted: there is then nothing to release.
    if (failures != nullptr)
        failures->releaseChangedFiles (plugins.knownPluginList);
}

juce::DialogWindow* KalvoEngine::showPluginList()
{
    auto& plugins = engine.getPluginManager();
    // Repeated at each opening, because plug-in files may have changed since the scanner was
    // installed.
    scanFailures->releaseChangedFiles (plugins.knownPluginList);

    // JUCE notes the plug-in being scanned in this file, so one that crashes the scan can be
    // recognised next time.
    const auto pedal = engine.getTemporaryFileManager().getTempDirectory().getChildFile (deadMansPedalFileName);
    auto list =
        std::make_unique<juce::PluginListComponent> (plugins.pluginFormatManager, plugins.knownPluginList, pedal,
                                                     &engine.getPropertyStorage().getPropertiesFile(), true);
    list->setSize (pluginListWidth, pluginListHeight);
    // Needs the component while list still owns it; the release further down leaves list null.
    ScanListTableModel::install (*list, plugins.knownPluginList, scanFailures);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Plugins";
    options.dialogBackgroundColour = dialogColours.background();
    options.content.setOwned (list.release());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = true;
    return launchDialog (options);
}

juce::DialogWindow* KalvoEngine::showAudioSettings()
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Audio Settings";
    options.dialogBackgroundColour = dialogColours.surface();
    options.content.setOwned (new AudioSettingsContent (getDeviceManager().deviceManager, dialogColours.surface()));
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;
    return launchDialog (options, false);
}

} // namespace kalvo
