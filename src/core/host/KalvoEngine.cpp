/*
 * Brings up the engine with its storage, user interface and device behaviour, then adds the
 * services around it, and takes them down in the destructor. The temporary folder comes first and
 * the presets last; a failed folder, audio device or REX library is logged or recorded and
 * construction goes on. The destructor first cuts the callbacks into this object, then saves the
 * device set-up while the engine still exists.
 */
#include "core/host/KalvoEngine.h"

#include "base/AppDataDirectory.h"
#include "audio/samples/RexFileLoader.h"
#include "core/host/ExtendedUIBehaviour.h"
#include "hosting/CLAPPluginFormat.h"
#include "core/host/KalvoPropertyStorage.h"
#include "base/Logger.h"
#include "base/PurgeOldFiles.h"

namespace kalvo
{

KalvoEngine::KalvoEngine() : KalvoEngine (Setup {}) {}

// The initialisers move parts out of setup; scanWorkerExecutable is left in place because the body
// still needs it.
KalvoEngine::KalvoEngine (Setup setup)
    : engine (std::make_unique<KalvoPropertyStorage>(),
              std::make_unique<ExtendedUIBehaviour> (std::move (setup.pluginWindows)),
              std::move (setup.engineBehaviour)),
      rexLibrary (setup.rexLibrary != nullptr ? std::move (setup.rexLibrary) : RexLibrary::createForPlatform()),
      dialogColours (std::move (setup.dialogColours))
{
    makeRunTemporaryFolder();

    auto& dm = getDeviceManager();
    dm.addAudioCallback (&denormalGuard); // after the engine's own callback
    openAudioDevice();
    dm.addChangeListener (this);

    engine.getPluginManager().pluginFormatManager.addFormat (new juce::CLAPPluginFormat());
    // The list must exist before the scanner is installed, since the scanner is given a share of
    // it.
    scanFailures = std::make_shared<ScanFailureList> (getScanFailuresFile (engine));
    installPluginScanner (engine, setup.scanWorkerExecutable, scanFailures);
    KALVO_LOG_INFO ("Installed plugin scanner (VST3/AU/CLAP/LV2 out-of-process)");

    registerBuiltInPluginTypes (engine);

    if (RexFileLoader::initialiseSdk (*rexLibrary))
        KALVO_LOG_INFO ("REX SDK initialized successfully");
    else
        KALVO_LOG_WARN ("REX SDK not available  -  .rex/.rx2 files will not be loadable");

    presetManager = std::make_unique<PresetManager> (getPresetsFolder());
    presetManager->scanPresets();
}

KalvoEngine::~KalvoEngine()
{
    stopTimer(); // the set-up is saved below

    auto& dm = getDeviceManager();
    // Members are destroyed in reverse order, so denormalGuard goes before the engine; the audio
    // callback must have let go of it by then.
    dm.removeAudioCallback (&denormalGuard);
    dm.removeChangeListener (this);

    saveAudioDeviceState();
    // The SDK was started with *rexLibrary, so it is shut down while that object is still alive.
    RexFileLoader::shutdownSdk();
    removeRunTemporaryFolder();

    audioInitSource.clear();
    presetManager.reset();
}

juce::File KalvoEngine::getPresetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (applicationDisplayName)
        .getChildFile ("Presets");
}

//==============================================================================
juce::File KalvoEngine::getBaseTemporaryFolder() { return engine.getPropertyStorage().getDefaultTemporaryFolder(); }

void KalvoEngine::makeRunTemporaryFolder()
{
    // Every run's folder lies directly in the base folder (never inside the last run's),
    // so the purge finds the folders of runs that did not end cleanly.
    auto base = getBaseTemporaryFolder();
    purgeOldFiles (base, juce::RelativeTime::hours (temporaryFileMaxAgeHours));

    // The first 8 of the UUID's 32 hex digits give a name such as "inst_1a2b3c4d", which keeps
    // runs at the same time apart.
    auto folder = base.getChildFile ("inst_" + juce::Uuid().toString().substring (0, 8));

    if (engine.getTemporaryFileManager().setTempDirectory (folder))
        runTemporaryFolder = folder;
    else
        KALVO_LOG_WARN ("Cannot create the temporary folder %s", folder.getFullPathName().toRawUTF8());
}

void KalvoEngine::removeRunTemporaryFolder()
{
    // An empty path means that no folder was set for this run, so there is nothing to delete or to
    // switch back.
    if (runTemporaryFolder == juce::File())
        return;

    runTemporaryFolder.deleteRecursively();
    engine.getTemporaryFileManager().useDefaultTempDirectory();
    runTemporaryFolder = juce::File();
}

} // namespace kalvo
