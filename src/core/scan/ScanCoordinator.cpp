/*
 * Starts one scan worker process, exchanges XML messages with it and turns its replies into
 * plug-in descriptions. The calls build on each other: launch, then waitUntilReady, then for a
 * file sendScanRequest followed by waitForReply with the same request id. The message handler
 * parses what the worker sends and either raises readyReceived or stores the reply under
 * repliesLock, from where waitForReply takes it out by its id. Both waiting loops sleep on
 * replyArrived in short slices and check the flags again themselves, so a wake-up is only a hint.
 * The launch probe and the log readers are static and need no running worker.
 */
#include "core/scan/ScanCoordinator.h"

#include "base/BoundedXml.h"
#include "base/Logger.h"
#include "base/RegularFile.h"
#include "platform/ChildProcesses.h"

#include <algorithm>
#include <limits>

namespace kalvo
{

namespace
{
// waitSliceMs bounds how late waitForReply sees a raised abort flag: raising it does not signal
// the event, so the wait has to end by itself. probeSleepMs does the same for waitUntilReady.
constexpr int probeTimeoutMs = 5000, probeSleepMs = 20, probeChunkBytes = 1024, waitSliceMs = 50;
constexpr juce::uint32 alivenessCheckMs = 250;
/** How long a worker told to go may take to quit before it is killed. */
constexpr int workerExitGraceMs = 2000;
/** How much of the worker's log is read for its last lines. */
constexpr juce::int64 workerLogTailBytes = 1024 * 1024;
} // namespace

juce::MemoryBlock toScanMessage (const juce::XmlElement& element)
{
    // The block holds just the bytes written, with no closing null: parseWorkerMessage refuses a
    // message that has a zero byte in it.
    juce::MemoryOutputStream out (256);
    element.writeTo (out, juce::XmlElement::TextFormat().withoutHeader().singleLine());
    return out.getMemoryBlock();
}

juce::File ScanCoordinator::getWorkerLogFile() { return Logger::getLogDirectory().getChildFile ("scan-worker.log"); }

ScanCoordinator::ScanCoordinator (const juce::File& workerExecutable, int timeoutMs, int readyMs)
    : executable (workerExecutable), connectionTimeoutMs (timeoutMs), readyTimeoutMs (readyMs)
{
}

ScanCoordinator::~ScanCoordinator()
{
    // Told to go, then waited for: a worker stuck in a plug-in is killed, and none is left a zombie.
    killWorkerProcess();

    // Still 0 when launch could not single out the new child; there is then no process to wait for
    // by id.
    if (workerProcessId > 0)
        KALVO_LOG_INFO ("[scan] scan worker %d %s", workerProcessId,
                        ChildProcesses::endAndReap (workerProcessId, workerExitGraceMs).toRawUTF8());

    const juce::ScopedLock sl (repliesLock);
    replies.clear();
}

bool ScanCoordinator::launch()
{
    if (launched)
        return true;

    // Reset before the launch: the handlers run on the connection's thread and may set these flags
    // before launchWorkerProcess returns, so a later reset could wipe out a "READY". A failed
    // launch leaves launched false, and the next call tries again.
    connectionLost = false;
    readyReceived = false;
    launchTimeMs = juce::Time::getMillisecondCounter();

    if (! executable.existsAsFile())
    {
        KALVO_LOG_ERROR ("[scan] cannot launch scan worker: %s is not a file (the running binary could not be located)",
                         executable.getFullPathName().toRawUTF8());
        return false;
    }

    // The library keeps the worker's process to itself: its id is the child that the launch added.
    const auto childrenBefore = ChildProcesses::list();
    launched = launchWorkerProcess (executable, commandLineId, connectionTimeoutMs, 0);

    // Taken only when exactly one child is new: with two, neither can be told to be the worker and
    // the id stays 0. Looked up after a failed launch too, so that a process which did start is
    // still ended by the destructor.
    if (const auto started = ChildProcesses::startedBetween (childrenBefore, ChildProcesses::list());
        started.size() == 1)
        workerProcessId = started.front();

    if (launched)
        KALVO_LOG_INFO ("[scan] launched scan worker: %s (regular file: %s, %lld bytes)",
                        executable.getFullPathName().toRawUTF8(), executable.existsAsFile() ? "yes" : "NO",
                        (long long) executable.getSize());
    else
        KALVO_LOG_ERROR ("[scan] could not launch scan worker from %s", executable.getFullPathName().toRawUTF8());

    return launched;
}

bool ScanCoordinator::waitUntilReady (const std::atomic<bool>& abortFlag)
{
    // Until the worker has connected, a message would wait for it instead of failing.
    while (! readyReceived)
    {
        if (connectionLost || abortFlag || ! launched)
            return false;

        // The unsigned difference stays right when the 32-bit counter wraps: launched at
        // 4,294,967,290 and asked at 10, it gives 16 ms.
        if ((int) (juce::Time::getMillisecondCounter() - launchTimeMs) > readyTimeoutMs)
        {
            // Marked as lost so that a later waitForReply gives up at once instead of waiting for
            // a worker that never came up.
            connectionLost = true;
            return false;
        }

        replyArrived.wait (probeSleepMs);
    }

    return true;
}

bool ScanCoordinator::sendScanRequest (const juce::String& formatName, const juce::String& file, int requestId,
                                       const juce::String& searchPath)
{
    juce::XmlElement scan ("SCAN");
    // waitForReply matches the reply's "id" against this one, so requests still open must not
    // share an id.
    scan.setAttribute ("id", requestId);
    scan.setAttribute ("type", formatName);
    scan.setAttribute ("file", file);

    if (searchPath.isNotEmpty())
        scan.setAttribute ("searchPath", searchPath);
    return sendMessageToWorker (toScanMessage (scan));
}

std::unique_ptr<juce::XmlElement> ScanCoordinator::parseWorkerMessage (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    // The order matters: an empty message is refused before its bytes are looked at, and the size
    // must fit the int that the conversion below takes.
    if (size == 0 || size > (size_t) std::numeric_limits<int>::max()
        || std::any_of (bytes, bytes + size, [] (unsigned char b) { return b == 0 || b > 127; }))
    {
        KALVO_LOG_WARN ("[scan] dropped a worker message that is not plain ASCII text");
        return {};
    }

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
    auto body = text.trimStart();

    // A declaration opens with the same two characters as a processing instruction, so a leading
    // one is cut off first; otherwise the next test would refuse it. Only this check uses body,
    // the parser gets the whole text.
    if (body.startsWith ("<?xml"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);

    if (body.contains ("<?"))
    {
        KALVO_LOG_WARN ("[scan] dropped a worker message holding a processing instruction");
        return {};
    }

    juce::String reason;
    auto xml = BoundedXml::parse (text, {}, reason);

    if (xml == nullptr)
        KALVO_LOG_WARN ("[scan] dropped a worker message: %s", reason.toRawUTF8());

    return xml;
}

// A message that does not parse, or has another tag than the two below, is dropped without waking
// a waiter.
void ScanCoordinator::handleMessageFromWorker (const juce::MemoryBlock& message)
{
    auto xml = parseWorkerMessage (message.getData(), message.getSize());

    if (xml == nullptr)
        return;

    if (xml->hasTagName ("READY"))
    {
        // The flag goes up before the signal, so that the woken thread finds it set.
        readyReceived = true;
        replyArrived.signal();
    }
    else if (xml->hasTagName ("FOUND"))
    {
        {
            // Released before the signal, so that the woken thread does not run into a lock still
            // held here. The list owns the element from here on.
            const juce::ScopedLock sl (repliesLock);
            replies.add (xml.release());
        }

        replyArrived.signal();
    }
}

void ScanCoordinator::handleConnectionLost()
{
    connectionLost = true;
    replyArrived.signal();
}

// Each pass looks for the reply first and only then at the flags, the worker and the time, so a
// reply that came in just before the connection broke is still delivered. Descriptions are added
// to result, which is not cleared first and stays untouched when the answer is false.
bool ScanCoordinator::waitForReply (int requestId, juce::OwnedArray<juce::PluginDescription>& result,
                                    const std::atomic<bool>& abortFlag, int timeoutMs, juce::String* refusal)
{
    const auto start = juce::Time::getMillisecondCounter();
    auto lastCheck = start;

    for (;;)
    {
        {
            const juce::ScopedLock sl (repliesLock);

            // Goes from the newest reply to the oldest: of two with the same id the later one is
            // taken. Replies to other requests stay in the list.
            for (int i = replies.size(); --i >= 0;)
            {
                if (replies[i]->getIntAttribute ("id") != requestId)
                    continue;

                std::unique_ptr<juce::XmlElement> reply (replies.removeAndReturn (i));
                readFoundReply (*reply, result);

                if (refusal != nullptr)
                    *refusal = reply->getStringAttribute ("reason");

                return true;
            }
        }

        if (connectionLost || abortFlag || ! launched)
            return false;

        // The library notices a dead worker on the message thread, which may be the one
        // waiting here: a message the worker ignores tells at once on any thread.
        if (const auto now = juce::Time::getMillisecondCounter(); readyReceived && now - lastCheck >= alivenessCheckMs)
        {
            // Counted from the last check, so with slices of 50 ms about every fifth quiet pass
            // sends a message.
            lastCheck = now;

            if (! sendMessageToWorker (toScanMessage (juce::XmlElement ("ALIVE"))))
            {
                connectionLost = true;
                return false;
            }
        }

        // Zero or less sets no limit: then only a reply, a lost connection or the abort flag ends
        // the wait.
        if (timeoutMs > 0 && (int) (juce::Time::getMillisecondCounter() - start) > timeoutMs)
        {
            KALVO_LOG_WARN ("[scan] request %d timed out after %dms", requestId, timeoutMs);
            return false;
        }

        replyArrived.wait (waitSliceMs);
    }
}

void ScanCoordinator::readFoundReply (const juce::XmlElement& found, juce::OwnedArray<juce::PluginDescription>& result)
{
    for (auto* child : found.getChildIterator())
    {
        // Held here until it has loaded, so a child that does not load is freed at the end of the
        // pass; after release() the result array owns it.
        auto d = std::make_unique<juce::PluginDescription>();

        if (d->loadFromXml (*child))
        {
            d->lastInfoUpdateTime = juce::Time::getCurrentTime();
            result.add (d.release());
        }
    }
}

juce::StringArray ScanCoordinator::runLaunchProbe (const juce::File& target)
{
    juce::StringArray lines { "starting " + target.getFullPathName() };

    if (! target.existsAsFile())
    {
        lines.add ("that path is not a file - nothing can be started from it");
        return lines;
    }

    juce::ChildProcess child;

    // Both streams are captured: the self-test echoes its log entry to standard error and writes
    // its answer to standard output.
    if (! child.start (juce::StringArray { target.getFullPathName(), "--scan-worker-selftest" },
                       juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        lines.add ("could not be started at all");
        return lines;
    }

    juce::MemoryOutputStream output;
    const auto start = juce::Time::getMillisecondCounter();
    char buffer[probeChunkBytes];

    for (;;)
    {
        const auto n = child.readProcessOutput (buffer, probeChunkBytes);

        if (n > 0)
        {
            output.write (buffer, (size_t) n);
            continue;
        }

        // Reached only after a read that gave nothing, so waiting output is collected before the
        // exit or the 5,000 ms limit counts.
        if (! child.isRunning() || juce::Time::getMillisecondCounter() - start > (juce::uint32) probeTimeoutMs)
            break;

        juce::Thread::sleep (probeSleepMs);
    }

    // Still running at this point means that the time limit ended the loop. An exit code is there
    // only for a child that ended by itself.
    if (child.isRunning())
    {
        child.kill();
        lines.add ("started but never exited - the worker hangs rather than failing to launch");
    }
    else
    {
        lines.add ("exit code " + juce::String (child.getExitCode()));
    }

    auto outputLines = juce::StringArray::fromLines (output.toString().trim());
    outputLines.removeEmptyStrings (true);

    if (outputLines.isEmpty())
        lines.add ("no output - the binary never reached its own startup");
    else
        for (auto& line : outputLines)
            lines.add ("  " + line);

    return lines;
}

juce::StringArray ScanCoordinator::readWorkerLogLines()
{
    juce::MemoryBlock bytes;
    juce::int64 size = 0;
    juce::String reason;
    juce::StringArray lines;

    // Of a log of 1,500,000 bytes the last 1,048,576 are read, and the first line, probably cut,
    // is dropped. When the read fails the answer is an empty list.
    if (RegularFile::readEnd (getWorkerLogFile(), workerLogTailBytes, bytes, size, reason))
    {
        lines.addLines (BoundedXml::textOf (bytes.getData(), bytes.getSize()));

        // A line cut at the start of what was read is not shown.
        if (size > workerLogTailBytes && ! lines.isEmpty())
            lines.remove (0);
    }

    return lines;
}

void ScanCoordinator::logWorkerLogTail (int numLines)
{
    const auto file = getWorkerLogFile();

    if (! file.existsAsFile())
    {
        KALVO_LOG_ERROR ("[scan] no worker log at %s - the worker process never ran",
                         file.getFullPathName().toRawUTF8());
        return;
    }

    auto lines = readWorkerLogLines();
    lines.removeEmptyStrings (true);

    if (lines.isEmpty())
    {
        KALVO_LOG_ERROR ("[scan] worker log %s is empty - the worker process never ran",
                         file.getFullPathName().toRawUTF8());
        return;
    }

    // With numLines 40, a log of 100 lines is shown from index 60, and one of 12 lines whole, from
    // index 0.
    const auto shown = juce::jmin (numLines, lines.size());
    KALVO_LOG_INFO ("[scan] --- worker log tail (%s, last %d of %d lines) ---", file.getFullPathName().toRawUTF8(),
                    shown, lines.size());

    for (int i = lines.size() - shown; i < lines.size(); ++i)
        KALVO_LOG_INFO ("[scan]   %s", lines[i].toRawUTF8());

    KALVO_LOG_INFO ("[scan] --- end worker log tail ---");
}

} // namespace kalvo
