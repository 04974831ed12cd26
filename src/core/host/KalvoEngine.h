#pragma once

#include "core/host/ExtendedUIBehaviour.h"
#include "core/scan/ScanFailureList.h"
#include "platform/DenormalGuard.h"
#include "core/presets/PresetManager.h"
#include "platform/RexLibrary.h"
#include "engine/Engine.h"

#include <array>
#include <memory>

namespace kalvo
{

/** The engine host: owns the engine of the main window and brings up, in a fixed
    order, what the rest of Kalvo expects before a project exists: a per-run
    temporary folder, the audio device (the saved set-up, else the default device
    with no inputs and two outputs), the built-in plug-in types, the REX library
    and the preset library. It saves the device set-up within 500 ms of a device
    change and when it goes.

    Create it on the message thread before the project and delete it after the
    project: the project and its nodes hold references into the engine. The
    constructor never fails; without audio, REX or presets the host stays usable
    (offline rendering works without a device).
*/
class KalvoEngine : public juce::ChangeListener, private juce::Timer
{
public:
    /** The colours of the engine host's dialogs: the window background and the panel
        surface of the active theme (the UI layer gives its theme's). */
    struct DialogColours
    {
        std::function<juce::Colour()> background, surface;
        /** Both from the default look and feel's window background. */
        static DialogColours fromLookAndFeel();
    };

    /** What tests (and a second engine) may choose; the defaults are the application's. */
    struct Setup
    {
        /** Null: the engine's own (JACK while a server runs, else ALSA). */
        std::unique_ptr<engine::EngineBehaviour> engineBehaviour;
        /** Null: the platform's REX library. */
        std::unique_ptr<RexLibrary> rexLibrary;
        /** Makes plug-in editor windows (the UI layer's); empty: no windows. */
        ExtendedUIBehaviour::PluginWindowHooks pluginWindows;
        /** What the plug-in scanner starts as its worker; empty: the running executable. */
        juce::File scanWorkerExecutable;
        DialogColours dialogColours = DialogColours::fromLookAndFeel();
    };

    KalvoEngine();
    explicit KalvoEngine (Setup);
    ~KalvoEngine() override;

    engine::Engine& getEngine() noexcept { return engine; }
    engine::DeviceManager& getDeviceManager() noexcept { return engine.getDeviceManager(); }
    PresetManager& getPresetManager() noexcept { return *presetManager; }
    RexLibrary& getRexLibrary() noexcept { return *rexLibrary; }

    /** True when no audio device was open at the end of construction; a later device change never alters it. */
    bool audioInitFailed() const noexcept { return audioInitFailedFlag; }

    /** How the device was opened: "saved state", "default device" or "all backends failed". */
    const juce::String& getAudioInitSource() const noexcept { return audioInitSource; }

    //==============================================================================
    /** Opens the set-up saved under "audioDeviceState"; false when there is none or it opens no device. */
    bool restoreAudioDeviceState();

    /** Stores the device manager's set-up, when it has one, and writes the settings file now. */
    void saveAudioDeviceState();

    /** Opens the output channels below the highest open one, so that multi-out pairs stay
        on the right jacks (ASIO devices are left as chosen). */
    void fillOutputChannelMaskGaps();

    /** Registers Kalvo's own plug-in types with an engine, in project-format order. */
    static void registerBuiltInPluginTypes (engine::Engine&);

    /** Kalvo's plug-in type ids in registration order; edits store them, so they never change. */
    static const std::array<const char*, 17> builtInPluginTypeIDs;

    /** "Presets" in the application's folder in the user's documents. */
    static juce::File getPresetsFolder();

    /** The base of the per-run temporary folders ("inst_" + 8 hex digits). */
    juce::File getBaseTemporaryFolder();
    const juce::File& getRunTemporaryFolder() const noexcept { return runTemporaryFolder; }

    //==============================================================================
    // Plug-ins
    /** Gives an engine's known-plug-in list Kalvo's out-of-process scanner (replacing
        any other) and points the engine's scan-abort callback at it. */
    static void installPluginScanner (engine::Engine&, const juce::File& workerExecutable,
                                      std::shared_ptr<ScanFailureList> failures);

    /** Where failed plug-in scans are remembered, in an engine's settings folder. */
    static juce::File getScanFailuresFile (engine::Engine&);

    ScanFailureList& getScanFailures() noexcept { return *scanFailures; }
    /** The same, for what keeps it beyond this (the plug-in list's table). */
    std::shared_ptr<ScanFailureList> shareScanFailures() const { return scanFailures; }

    /** The colours the UI layer's engine dialogs (ui/dialogs/EngineDialogs.h) draw with. */
    const DialogColours& getDialogColours() const noexcept { return dialogColours; }

    static constexpr const char* deadMansPedalFileName = "PluginScanDeadMansPedal";
    /** The plug-in list's dead man's pedal in an engine's temporary folder. JUCE's scanner
        reads it whole, so anything there that is not a small regular file is set aside first. */
    static juce::File getDeadMansPedalFile (engine::Engine&);

    static constexpr const char* audioDeviceStateKey = "audioDeviceState";
    static constexpr int deviceStateSaveDelayMs = 500;
    static constexpr int temporaryFileMaxAgeHours = 24;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    engine::Engine engine;
    DenormalGuard denormalGuard;
    std::unique_ptr<PresetManager> presetManager;
    std::unique_ptr<RexLibrary> rexLibrary;
    std::shared_ptr<ScanFailureList> scanFailures;
    DialogColours dialogColours;
    bool audioInitFailedFlag = false;
    juce::String audioInitSource;
    juce::File runTemporaryFolder;

    void makeRunTemporaryFolder();
    void removeRunTemporaryFolder();
    void openAudioDevice();
    void logDeviceChange();
    /** The delayed save after a device change; it stops with the host. */
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvoEngine)
};

} // namespace kalvo
