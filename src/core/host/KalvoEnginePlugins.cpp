/*
 * Prepares plug-in scanning for an engine: where failures and the dead man's pedal are kept, and
 * which scanner the known-plug-in list uses. It also supplies the fallback dialog colours.
 */
#include "core/host/KalvoEngine.h"

#include "base/Logger.h"
#include "base/RegularFile.h"
#include "core/scan/KalvoPluginScanner.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace kalvo
{

KalvoEngine::DialogColours KalvoEngine::DialogColours::fromLookAndFeel()
{
    auto windowColour = []
    { return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId); };
    // Both entries are functions, so the colour is looked up at each call and follows a later
    // change of the default look and feel.
    return { windowColour, windowColour };
}

juce::File KalvoEngine::getDeadMansPedalFile (engine::Engine& e)
{
    constexpr juce::int64 maxPedalBytes = 1024 * 1024;
    const auto pedal = e.getTemporaryFileManager().getTempDirectory().getChildFile (deadMansPedalFileName);

    // The limit is 1024 * 1024 = 1048576 bytes. A pedal that does not exist is normal, and
    // exists() keeps it from being reported and set aside.
    if (const auto refusal = RegularFile::checkReadable (pedal, maxPedalBytes); pedal.exists() && refusal.isNotEmpty())
    {
        KALVO_LOG_WARN ("%s is not read (%s); it is set aside", pedal.getFullPathName().toRawUTF8(),
                        refusal.toRawUTF8());
        RegularFile::setAside (pedal, ".unreadable");
    }

    return pedal;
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
    // Copied, not moved, because failures is used again below.
    options.failures = failures;
    auto scanner = std::make_unique<KalvoPluginScanner> (options);
    // Taken before the move, which leaves scanner empty.
    auto* raw = scanner.get();

    // The list owns the scanner from here on; the callback lives no longer than the engine.
    plugins.scanAbortCallback = [raw] { raw->abortRequested = true; };
    plugins.knownPluginList.setCustomScanner (std::move (scanner));

    // Null is allowed and skips this step.
    if (failures != nullptr)
        failures->releaseChangedFiles (plugins.knownPluginList);
}

} // namespace kalvo
