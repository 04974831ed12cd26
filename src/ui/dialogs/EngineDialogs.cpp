/*
 * Builds two dialogs for an engine host and returns the windows that launchDialog makes. Both
 * functions create their content first, hand its ownership to the juce launch options, and launch
 * last. The plug-in list works directly on the engine's format manager, known list and settings
 * file, and the audio dialog on the engine's device manager, so there is no copy to write back.
 */
#include "ui/dialogs/EngineDialogs.h"

#include "core/host/KalvoEngine.h"
#include "ui/dialogs/DialogScale.h"
#include "ui/dialogs/ScanListTableModel.h"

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
    // Offers 0 to 512 inputs and 1 to 512 outputs as stereo pairs, without MIDI options and with
    // the advanced settings behind a button. The selector must exist before setSize, which calls
    // resized.
    AudioSettingsContent (juce::AudioDeviceManager& devices, juce::Colour backgroundColour)
        : background (backgroundColour), selector (std::make_unique<juce::AudioDeviceSelectorComponent> (
                                             devices, 0, 512, 1, 512, false, false, true, true))
    {
        addAndMakeVisible (*selector);
        setSize (audioSettingsWidth, audioSettingsHeight);
    }

    ~AudioSettingsContent() override { selector.reset(); }

    void paint (juce::Graphics& g) override { g.fillAll (background); }

    void resized() override
    {
        // At the default 440 by 620, the margin of 12 on each side leaves the selector 416 by 596.
        auto area = getLocalBounds().reduced (audioSettingsMargin);
        selector->setBounds (area.getX(), area.getY(), juce::jmax (0, area.getWidth()),
                             juce::jmax (0, area.getHeight()));
    }

private:
    juce::Colour background;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;
};
} // namespace

juce::DialogWindow* showPluginList (KalvoEngine& host)
{
    auto& engine = host.getEngine();
    auto& plugins = engine.getPluginManager();
    // Runs before the table is built, so that its first rows come from the list as this call
    // leaves it.
    host.getScanFailures().releaseChangedFiles (plugins.knownPluginList);

    const auto pedal = KalvoEngine::getDeadMansPedalFile (engine);
    auto list =
        std::make_unique<juce::PluginListComponent> (plugins.pluginFormatManager, plugins.knownPluginList, pedal,
                                                     &engine.getPropertyStorage().getPropertiesFile(), true);
    list->setSize (pluginListWidth, pluginListHeight);
    // Replaces the model the component made for itself; the shared pointer keeps the failure list
    // alive as long as the new model.
    ScanListTableModel::install (*list, plugins.knownPluginList, host.shareScanFailures());

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Plugins";
    options.dialogBackgroundColour = host.getDialogColours().background();
    options.content.setOwned (list.release());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = true;
    return launchDialog (options);
}

juce::DialogWindow* showAudioSettings (KalvoEngine& host)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Audio Settings";
    options.dialogBackgroundColour = host.getDialogColours().surface();
    options.content.setOwned (
        new AudioSettingsContent (host.getDeviceManager().deviceManager, host.getDialogColours().surface()));
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;
    return launchDialog (options, false);
}

} // namespace kalvo
