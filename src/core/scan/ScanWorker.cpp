/*
 * Turns the application's process into a scan worker when the command line asks for it, and offers
 * a console diagnostic that scans one path. A worker start logs its command line, tries to connect
 * until it succeeds or time runs out, and then sends "READY", which the coordinator waits for
 * before it sends requests. Starts that end early leave through exitNow, so the caller gets an
 * answer only for a connected worker or an ordinary start. The diagnostic scans on a second thread
 * while the calling thread dispatches messages, then prints the worker's log or, without one, a
 * launch probe.
 */
#include "core/scan/ScanWorker.h"

#include "base/Logger.h"
#include "core/scan/KalvoPluginScanner.h"
#include "core/scan/KalvoScanChildProcess.h"
#include "core/scan/ScanCoordinator.h"
#include "hosting/CLAPPluginFormat.h"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace kalvo
{

namespace
{
constexpr int connectRetrySleepMs = 20, diagnosticSliceMs = 50, diagnosticLogLines = 40;

void printLine (const juce::String& line)
{
    std::fputs ((line + "\n").toRawUTF8(), stdout);
    std::fflush (stdout);
}

// _Exit runs no destructors or exit handlers and need not write out buffered output, so the log
// and both streams are flushed first.
[[noreturn]] void exitNow (int code)
{
    Logger::instance().flush();
    std::fflush (stdout);
    std::fflush (stderr);
    std::_Exit (code);
}
} // namespace

void appendScanWorkerLog (const juce::String& text)
{
    const auto pid = (unsigned long) ::getpid();
    const auto line = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S") + "  [pid " + juce::String (pid)
                      + "] " + text + "\n";

    const auto file = ScanCoordinator::getWorkerLogFile();
    file.getParentDirectory().createDirectory();

    // Checked before the new entry is added: a log of exactly 262,144 bytes still grows by one
    // entry, and the call after that starts a new file.
    if (file.getSize() > scanWorkerLogMaxBytes)
        file.deleteFile();

    // No Unicode conversion, no header bytes, and line ends left as they are, so that entries from
    // several processes join into one plain text, told apart by their pid.
    file.appendText (line, false, false, nullptr);

    std::fprintf (stderr, "[kalvo scan-worker %lu] %s\n", pid, text.toRawUTF8());
    std::fflush (stderr);
}

bool runScanWorkerIfRequested (const juce::String& commandLine)
{
    if (commandLine.contains ("--scan-worker-selftest"))
    {
        appendScanWorkerLog ("launch probe: this binary starts and runs");
        // runLaunchProbe reads this line and the exit code; exitNow flushes it out.
        std::fputs ("the worker binary starts and runs\n", stdout);
        exitNow (0);
    }

    if (! commandLine.contains (ScanCoordinator::commandLineId))
        return false;

    appendScanWorkerLog ("starting, command line: " + commandLine);

    // Only the presence of the variable counts, so an empty value works as well.
    if (std::getenv ("KALVO_SCAN_FAKE_NO_CONNECT") != nullptr)
    {
        appendScanWorkerLog ("KALVO_SCAN_FAKE_NO_CONNECT set; exiting before the handshake");
        exitNow (1);
    }

    auto* worker = new KalvoScanChildProcess(); // deleted at shutdown
    const auto start = juce::Time::getMillisecondCounter();
    bool connected = false;

    for (;;)
    {
        connected = worker->initialiseFromCommandLine (commandLine, ScanCoordinator::commandLineId);

        // Tested after the attempt, so at least one is made. The limit of 12,000 ms is below the
        // coordinator's default of 15,000 ms for "READY", which already runs from the launch.
        if (connected || juce::Time::getMillisecondCounter() - start >= (juce::uint32) scanWorkerConnectTimeoutMs)
            break;

        juce::Thread::sleep (connectRetrySleepMs);
    }

    if (! connected)
    {
        KALVO_LOG_ERROR ("[scan] worker could not connect to the coordinator pipe; exiting");
        appendScanWorkerLog ("could not connect to the coordinator pipe after "
                             + juce::String (scanWorkerConnectTimeoutMs) + "ms; exiting");
        exitNow (1);
    }

    const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);
    KALVO_LOG_INFO ("[scan] worker connected after %dms", elapsed);
    appendScanWorkerLog ("connected after " + juce::String (elapsed) + "ms");

    juce::XmlElement ready ("READY");
    worker->sendMessageToCoordinator (toScanMessage (ready));
    return true;
}

int runScanFileDiagnostic (const juce::File& file)
{
    printLine ("Kalvo scan diagnostic: " + file.getFullPathName());

    if (! file.exists())
    {
        printLine ("ERROR: file not found");
        return 2;
    }

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    // The manager takes ownership of the format.
    formats.addFormat (new juce::CLAPPluginFormat());

    juce::KnownPluginList list;
    list.setCustomScanner (std::make_unique<KalvoPluginScanner> (false));

    const auto path = file.getFullPathName();
    int total = 0;

    for (auto* format : formats.getFormats())
    {
        if (! format->fileMightContainThisPluginType (path))
            continue;

        const auto name = format->getName();
        printLine ("[" + name + "] scanning...");

        juce::OwnedArray<juce::PluginDescription> found;
        std::atomic<bool> done { false };
        // Scanning on the message thread would keep it from dispatching while the scan waits. The
        // thread uses found, done and list by reference, so it must be joined before this pass
        // ends.
        auto scanning = std::thread (
            [&]
            {
                list.scanAndAddFile (path, false, found, *format);
                done = true;
            });

        // Each round dispatches for up to 50 ms, so the end of a scan is noticed at most about
        // that much later.
        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (diagnosticSliceMs);

        scanning.join();

        for (auto* d : found)
            printLine ("[" + name + "] found: " + d->name + " | " + d->manufacturerName + " | "
                       + d->createIdentifierString());

        // The list is new in this run, so a blacklisted path can only come from the scans above.
        if (found.isEmpty())
            printLine ("[" + name + "] no types found"
                       + (list.getBlacklistedFiles().contains (path)
                              ? " (blacklisted by this run: the worker crashed mid-scan)"
                              : ""));

        // A type found through two formats counts twice.
        total += found.size();
    }

    printLine ("Total: " + juce::String (total) + " type(s)");

    const auto log = ScanCoordinator::getWorkerLogFile();
    printLine ("");
    printLine ("--- scan worker log (" + log.getFullPathName() + ") ---");

    // The log is shared by all workers, so entries of earlier runs may show up; time and pid tell
    // them apart. The probe in the other branch writes an entry itself, so a log exists afterwards
    // if the binary starts.
    if (log.existsAsFile())
    {
        const auto lines = ScanCoordinator::readWorkerLogLines();

        // With 100 lines this starts at index 60, with 12 at index 0. Empty lines count towards
        // the 40 but are not printed.
        for (int i = juce::jmax (0, lines.size() - diagnosticLogLines); i < lines.size(); ++i)
            if (lines[i].isNotEmpty())
                printLine (lines[i]);
    }
    else
    {
        printLine ("(no worker log - the worker process never got far enough to write one)");
        printLine ("");
        printLine ("--- worker launch probe ---");

        for (auto& line :
             ScanCoordinator::runLaunchProbe (juce::File::getSpecialLocation (juce::File::currentExecutableFile)))
            printLine (line);
    }

    return total < 1 ? 1 : 0;
}

} // namespace kalvo
