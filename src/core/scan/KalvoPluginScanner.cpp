/*
 * Scans plug-in files for the known-plug-in list, handing them to a worker process that is kept
 * from one file to the next while it answers. A file first passes the list of remembered failures,
 * then scanWithWorker launches or reuses the worker, sends the request and waits in two stages,
 * and scanOutOfProcess turns the outcome into a failure entry, a log line and the return value.
 * The coordinator is used under workerLock, while the abort and per-pass flags are atomics that
 * scanFinished clears, so it has to run between passes.
 */
#include "core/scan/KalvoPluginScanner.h"

#include "base/Logger.h"
#include "engine/LV2ScanFormat.h"

namespace kalvo
{

namespace
{
constexpr int logTailLines = 12;

// exchange returns the old value, so the first caller after a reset gets true and later ones get
// false, even when threads race.
bool exchangeOnce (std::atomic<bool>& flag) { return ! flag.exchange (true); }

const char* text (const juce::String& s) { return s.toRawUTF8(); }

// A separator that is absent leaves the string whole: "C:\Waves\WaveShell1.vst3" passes the first
// call unchanged and the second leaves "WaveShell1.vst3". Folder names therefore do not count when
// the caller looks for "WaveShell".
juce::String fileNamePart (const juce::String& path)
{
    // Both separators: the path may come from either platform.
    return path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
}
} // namespace

void setPluginCategoryFromType (juce::OwnedArray<juce::PluginDescription>& descriptions)
{
    for (auto* d : descriptions)
    {
        if (d->isInstrument)
            continue;

        if (d->category.containsIgnoreCase ("Instrument") || d->category.containsIgnoreCase ("Generator"))
        {
            d->isInstrument = true;
        }
        else if (d->numInputChannels == 0 && d->numOutputChannels > 0)
        {
            // Reached only when the category gave no hint: 0 inputs and 2 outputs make an
            // instrument, while 0 inputs and 0 outputs leave the description as it was.
            d->isInstrument = true;
            d->category = "Instrument";
        }
    }
}

//==============================================================================
KalvoPluginScanner::KalvoPluginScanner (bool routeWaveShellInProcess)
    : KalvoPluginScanner (Options { routeWaveShellInProcess })
{
}

KalvoPluginScanner::KalvoPluginScanner (Options o) : options (std::move (o))
{
    if (options.workerExecutable == juce::File())
        options.workerExecutable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

KalvoPluginScanner::~KalvoPluginScanner()
{
    // Waits for a scan in progress on another thread, which holds this lock for as long as it uses
    // the coordinator.
    const std::lock_guard<std::mutex> sl (workerLock);
    coordinator.reset();
}

bool KalvoPluginScanner::findPluginTypesFor (juce::AudioPluginFormat& format,
                                             juce::OwnedArray<juce::PluginDescription>& result,
                                             const juce::String& fileOrIdentifier)
{
    const auto formatName = format.getName();

    if (options.routeWaveShellInProcess && formatName.containsIgnoreCase ("VST3")
        && fileNamePart (fileOrIdentifier).containsIgnoreCase ("WaveShell"))
        return scanWaveShellInProcess (format, fileOrIdentifier, result);

    // LV2 too: a bundle whose ports lilv cannot read takes down the process that reads them.
    return scanOutOfProcess (format, fileOrIdentifier, result);
}

bool KalvoPluginScanner::scanWaveShellInProcess (juce::AudioPluginFormat& format, const juce::String& path,
                                                 juce::OwnedArray<juce::PluginDescription>& result)
{
    KALVO_LOG_INFO ("[scan] interactive WaveShell scan in standalone helper: %s", text (path));

    try
    {
        format.findAllTypesForFile (result, path);
    }
    catch (const std::exception& e)
    {
        KALVO_LOG_ERROR ("[scan] WaveShell scan threw for '%s': %s", text (path), e.what());
    }
    catch (...)
    {
        KALVO_LOG_ERROR ("[scan] WaveShell scan threw for '%s'", text (path));
    }

    // True even after an exception, since false would make the list blacklist the file; types
    // added before the throw stay in the result.
    return true;
}

void KalvoPluginScanner::recordFailure (const juce::String& file, const juce::String& reason)
{
    if (options.failures == nullptr)
        return;

    options.failures->recordFailure (file, reason);
    KALVO_LOG_WARN ("[scan] '%s' is skipped by later scans until the file changes: %s", text (file), text (reason));
}

bool KalvoPluginScanner::scanOutOfProcess (juce::AudioPluginFormat& format, const juce::String& file,
                                           juce::OwnedArray<juce::PluginDescription>& result)
{
    if (options.failures != nullptr)
    {
        // Looked up before the lock is taken, so a file known to fail neither waits for a running
        // scan nor starts a worker.
        const auto reason = options.failures->findUnchangedFailure (file);

        if (reason.isNotEmpty())
        {
            KALVO_LOG_WARN ("[scan] skipping '%s': %s; it is scanned again once the file changes", text (file),
                            text (reason));
            return true;
        }
    }

    // Held for the whole exchange with the worker, not just the launch: scanWithWorker relies on
    // nobody else replacing the coordinator while it waits.
    const std::lock_guard<std::mutex> sl (workerLock);

    juce::String refusal;

    switch (scanWithWorker (format, file, result, refusal))
    {
        case Outcome::answered:
            // An answer without types is remembered as a failure too, with the worker's refusal as
            // the reason if it gave one. An answer with types drops the file's entry instead.
            if (result.isEmpty())
                recordFailure (file, refusal.isNotEmpty() ? refusal
                                                          : "it offers no plug-in (its factory is missing or broken)");
            else if (options.failures != nullptr)
                options.failures->forget (file);
            return true;

        case Outcome::crashed: recordFailure (file, "it crashed the scan worker"); return false;

        case Outcome::hung:
            // Without a list to keep it, a hanging file is simply tried again by the next scan.
            if (options.failures != nullptr)
            {
                // With the default timeouts the reason names (30000 + 60000) / 1000 = 90 s, the
                // sum of both waits.
                recordFailure (file,
                               "it did not answer the scan worker within "
                                   + juce::String ((options.firstReplyTimeoutMs + options.retryReplyTimeoutMs) / 1000)
                                   + " s (it hangs)");
                return true;
            }
            break;

        case Outcome::interrupted: break;
        case Outcome::notCompleted: return true;
    }

    KALVO_LOG_WARN ("[scan] '%s' did not complete (no crash); left un-blacklisted for retry", text (file));
    return true;
}

KalvoPluginScanner::Outcome KalvoPluginScanner::scanWithWorker (juce::AudioPluginFormat& format,
                                                                const juce::String& file,
                                                                juce::OwnedArray<juce::PluginDescription>& result,
                                                                juce::String& refusal)
{
    // Set once a worker was lost before it was ready. The rest of the pass then returns at once
    // instead of waiting for a new launch to fail for each file.
    if (workerUnavailable)
    {
        if (exchangeOnce (workerUnavailableLogged))
            KALVO_LOG_WARN ("[scan] worker unavailable for the rest of this scan; remaining files reported as empty, "
                            "none blacklisted");
        return Outcome::notCompleted;
    }

    // A worker that went away after its last answer is replaced here; otherwise its old
    // connectionLost would be read below as a crash on this file.
    if (coordinator != nullptr && coordinator->connectionLost)
        coordinator.reset();

    if (coordinator == nullptr)
        coordinator = std::make_unique<ScanCoordinator> (options.workerExecutable, options.connectionTimeoutMs,
                                                         options.readyTimeoutMs);

    // Runs for each file, also with a coordinator kept from the previous one. A failed launch does
    // not set workerUnavailable, so the next file tries again.
    if (! coordinator->launch())
    {
        coordinator.reset();
        KALVO_LOG_ERROR ("[scan] cannot launch scan worker; '%s' reported as empty", text (file));
        ScanCoordinator::logWorkerLogTail (logTailLines);
        logLaunchProbe();
        return Outcome::notCompleted;
    }

    // The worker copies this id into its answer, which ties a reply to the request it belongs to.
    const auto requestId = juce::Random().nextInt();
    auto aborted = [this] { return abortRequested.load() || shouldExit(); };
    auto timedOut = false;

    // An LV2 plug-in's bundle may lie in a folder the worker would not look in by itself.
    juce::String searchPath;
    if (auto* lv2 = dynamic_cast<engine::LV2ScanFormat*> (&format)) // a JUCE format type: the hosting boundary
        searchPath = lv2->getSearchedLocations().toString();

    if (! aborted() && coordinator->waitUntilReady (abortRequested)
        && coordinator->sendScanRequest (format.getName(), file, requestId, searchPath) && ! aborted())
    {
        if (coordinator->waitForReply (requestId, result, abortRequested, options.firstReplyTimeoutMs, &refusal))
            return Outcome::answered;

        if (! coordinator->connectionLost && ! aborted())
        {
            KALVO_LOG_INFO ("[scan] first timeout on '%s'; retrying (may be Defender delay)", text (file));

            // The request is not sent again: this is a second, longer wait for the same id, so a
            // slow file can still answer the first request.
            if (coordinator->waitForReply (requestId, result, abortRequested, options.retryReplyTimeoutMs, &refusal))
                return Outcome::answered;

            // Only a live connection without an abort makes this a hang; a lost worker or a
            // cancelled scan is told apart further down.
            timedOut = ! coordinator->connectionLost && ! aborted();
        }

        KALVO_LOG_WARN ("[scan] no reply within timeout for '%s' (%s)", text (file), text (format.getName()));
    }

    // These are read before the reset, which destroys the object holding them. The worker is given
    // up after any unanswered request, as it may still be busy with this file.
    const bool lost = coordinator->connectionLost, ready = coordinator->readyReceived;
    const auto elapsedMs = (int) (juce::Time::getMillisecondCounter() - coordinator->launchTimeMs);
    coordinator.reset();

    // The request goes out only after the worker reported ready, so a loss before that cannot be
    // the file's doing and must not be returned as a crash.
    if (lost && ! ready)
    {
        workerUnavailable = true;
        KALVO_LOG_ERROR ("[scan] worker never became ready (connection lost %dms after launch; environmental, not a "
                         "plugin fault); '%s' left un-blacklisted",
                         elapsedMs, text (file));
        ScanCoordinator::logWorkerLogTail (logTailLines);
        logLaunchProbe();
        return Outcome::notCompleted;
    }

    if (lost)
    {
        KALVO_LOG_WARN ("[scan] worker crashed on '%s' (%dms after launch); blacklisting", text (file), elapsedMs);
        return Outcome::crashed;
    }

    // Interrupted covers what is left: an abort, or a request that could not be sent while the
    // connection held. Neither is recorded against the file.
    return timedOut ? Outcome::hung : Outcome::interrupted;
}

void KalvoPluginScanner::scanFinished()
{
    {
        const std::lock_guard<std::mutex> sl (workerLock);
        coordinator.reset();
    }

    // Left raised, abortRequested would interrupt each file of the next pass and workerUnavailable
    // would report them all as empty.
    abortRequested = false;
    workerUnavailable = false;
    workerUnavailableLogged = false;
    launchProbeLogged = false;
}

void KalvoPluginScanner::logLaunchProbe()
{
    // One probe per pass is enough, as several files may run into the same launch problem.
    if (! exchangeOnce (launchProbeLogged))
        return;

    for (auto& line : ScanCoordinator::runLaunchProbe (options.workerExecutable))
        KALVO_LOG_ERROR ("[scan] launch probe: %s", text (line));
}

} // namespace kalvo
