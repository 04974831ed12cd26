/*
 * Answers the coordinator's scan requests inside the worker process. A request is queued for the
 * message thread, which sets up the formats on first use and scans there, unless the format needs
 * that thread free; then BackgroundScanner runs it. Both routes end in scanOne, which sends one
 * "FOUND" message per request. The two queues have a lock each, and connectionLost makes the
 * message thread quit instead of scanning on.
 */
#include "core/scan/KalvoScanChildProcess.h"

#include "base/Logger.h"
#include "core/scan/KalvoPluginScanner.h"
#include "core/scan/ScanCoordinator.h"
#include "core/scan/ScanWorker.h"
#include "hosting/CLAPPluginFormat.h"

#include <cstdlib>
#include <thread>

namespace kalvo
{

namespace
{
constexpr int maxFakeSlowInitMs = 60000, backgroundStopTimeoutMs = 10000;
} // namespace

KalvoScanChildProcess::BackgroundScanner::BackgroundScanner (KalvoScanChildProcess& o)
    : juce::Thread ("Kalvo AUv3 scan"), owner (o)
{
}

KalvoScanChildProcess::BackgroundScanner::~BackgroundScanner() { stopThread (backgroundStopTimeoutMs); }

void KalvoScanChildProcess::BackgroundScanner::add (std::unique_ptr<juce::XmlElement> request)
{
    {
        const juce::ScopedLock sl (lock);
        requests.add (request.release());
    }

    if (! isThreadRunning())
        startThread();

    // A notification sent before run reaches its wait is kept by the thread's event, so a request
    // added just after the queue was found empty still wakes it.
    notify();
}

void KalvoScanChildProcess::BackgroundScanner::run()
{
    while (! threadShouldExit())
    {
        std::unique_ptr<juce::XmlElement> next;

        {
            // The lock covers only the removal; held during the scan it would block add for as
            // long as the plug-in takes.
            const juce::ScopedLock sl (lock);

            if (! requests.isEmpty())
                next.reset (requests.removeAndReturn (0));
        }

        if (next != nullptr)
            owner.scanOne (*next);
        else
            wait (-1);
    }
}

//==============================================================================
KalvoScanChildProcess::KalvoScanChildProcess() = default;

KalvoScanChildProcess::~KalvoScanChildProcess()
{
    cancelPendingUpdate();
    // The thread calls back into this object through owner, so it is stopped before the formats
    // and the other members are destroyed.
    backgroundScanner.stopThread (backgroundStopTimeoutMs);
    const juce::ScopedLock sl (pendingLock);
    pendingRequests.clear();
}

juce::AudioPluginFormat* KalvoScanChildProcess::findFormat (const juce::String& name)
{
    for (auto* format : formatManager.getFormats())
        if (format->getName() == name)
            return format;

    return nullptr;
}

bool KalvoScanChildProcess::needsBackgroundThread (const juce::XmlElement& request)
{
    if (! request.hasTagName ("SCAN"))
        return false;

    auto* format = findFormat (request.getStringAttribute ("type"));

    // An unknown format goes the ordinary way, where scanOne logs it and still sends an empty
    // answer.
    if (format == nullptr)
        return false;

    juce::PluginDescription d;
    d.fileOrIdentifier = request.getStringAttribute ("file");
    // Scanning such a format on the message thread would block the very thread its plug-in
    // creation waits for.
    return format->requiresUnblockedMessageThreadDuringCreation (d);
}

void KalvoScanChildProcess::handleMessageFromCoordinator (const juce::MemoryBlock& message)
{
    std::unique_ptr<juce::XmlElement> request (juce::parseXML (message.toString()));

    // Only "SCAN" is answered; anything else (the coordinator's "ALIVE" among them) is dropped here.
    if (request == nullptr || ! request->hasTagName ("SCAN"))
        return;

    // formatsInitialised is tested first because the lookup needs the registered formats; until
    // then requests wait for handleAsyncUpdate, which sorts them itself. Passing straight to the
    // background also avoids waiting behind a scan that holds the message thread.
    if (formatsInitialised && needsBackgroundThread (*request))
    {
        backgroundScanner.add (std::move (request));
        return;
    }

    {
        const juce::ScopedLock sl (pendingLock);
        pendingRequests.add (request.release());
    }

    triggerAsyncUpdate();
}

void KalvoScanChildProcess::handleConnectionLost()
{
    connectionLost = true;
    triggerAsyncUpdate();

    // A plug-in that hangs holds the message thread, which would never see the
    // quit: the worker ends itself if it has not quit after a grace period.
    std::thread (
        []
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (quitGraceMs));
            appendScanWorkerLog ("connection lost and still running; ending the worker");
            // _Exit runs no destructors or exit handlers, which could themselves wait for the
            // thread that hangs.
            std::_Exit (1);
        })
        .detach();
}

void KalvoScanChildProcess::handleAsyncUpdate()
{
    if (connectionLost)
    {
        juce::JUCEApplicationBase::quit();
        return;
    }

    initialiseFormats();

    // Several triggers may be merged into one callback, so it empties the queue instead of taking
    // a single request.
    for (;;)
    {
        std::unique_ptr<juce::XmlElement> request;

        {
            const juce::ScopedLock sl (pendingLock);

            if (pendingRequests.isEmpty())
                break;

            request.reset (pendingRequests.removeAndReturn (0));
        }

        if (needsBackgroundThread (*request))
            backgroundScanner.add (std::move (request));
        else
            scanOne (*request);

        // The remaining requests have nobody to answer to. The update triggered along with the
        // flag comes next and quits.
        if (connectionLost)
            break;
    }
}

void KalvoScanChildProcess::initialiseFormats()
{
    if (formatsInitialised)
        return;

    // The delay in milliseconds is held to the range: "90000" sleeps 60000, and text that is no
    // number gives 0.
    if (const char* slow = std::getenv ("KALVO_SCAN_FAKE_SLOW_INIT"))
        juce::Thread::sleep (juce::jlimit (0, maxFakeSlowInitMs, juce::String (slow).getIntValue()));

    const auto start = juce::Time::getMillisecondCounter();
    formatManager.addDefaultFormats();
    formatManager.addFormat (new juce::CLAPPluginFormat());
    // Set after both registrations, since it allows handleMessageFromCoordinator to look formats
    // up.
    formatsInitialised = true;
    KALVO_LOG_INFO ("[scan] formats ready in %dms", (int) (juce::Time::getMillisecondCounter() - start));
}

void KalvoScanChildProcess::scanOne (const juce::XmlElement& request)
{
    if (! request.hasTagName ("SCAN"))
        return;

    const auto id = request.getIntAttribute ("id");
    const auto type = request.getStringAttribute ("type");
    const auto file = request.getStringAttribute ("file");

    // Built before the format lookup so that an unknown format or an exception still yields an
    // answer with the request's id, just without types; silence would keep the coordinator waiting
    // until its timeouts.
    juce::XmlElement found ("FOUND");
    found.setAttribute ("id", id);

    if (auto* format = findFormat (type))
    {
        juce::OwnedArray<juce::PluginDescription> types;

        try
        {
            format->findAllTypesForFile (types, file);
        }
        catch (const std::exception& e)
        {
            KALVO_LOG_ERROR ("[Kalvo] Plugin scan worker caught exception while scanning %s: %s", file.toRawUTF8(),
                             e.what());
        }
        catch (...)
        {
            KALVO_LOG_ERROR ("[Kalvo] Plugin scan worker caught unknown exception while scanning %s", file.toRawUTF8());
        }

        if (type.containsIgnoreCase ("LV2"))
            setPluginCategoryFromType (types);

        // The element takes ownership of each released child, so the descriptions themselves can
        // go with the array.
        for (auto* d : types)
            found.addChildElement (d->createXml().release());
    }
    else
    {
        KALVO_LOG_ERROR ("[Kalvo] Plugin scan worker has no format registered named '%s' (id='%s')", type.toRawUTF8(),
                         file.toRawUTF8());
    }

    sendMessageToCoordinator (toScanMessage (found));
}

} // namespace kalvo
