#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace kalvo
{

/** The coordinator side of one out-of-process scan worker: starts the worker
    (the application's executable with "PluginScan"), sends it "SCAN" requests and
    collects its "FOUND" replies.

    Threads: launch, send and wait run on the scanning thread; the reply and
    connection-lost handlers run on the connection's own thread and only touch
    the reply list (under its lock), the flags and the event. Deleting the
    coordinator ends its worker and waits for it (killing one that does not
    quit), so no worker lingers or stays behind as a zombie.
*/
class ScanCoordinator : public juce::ChildProcessCoordinator
{
public:
    /** workerExecutable: what to start as the worker (the running executable in the
        application). readyTimeoutMs: how long after the launch a worker may take to say
        "READY" before it counts as lost (it gives up connecting after 12,000 ms). */
    ScanCoordinator (const juce::File& workerExecutable, int connectionTimeoutMs, int readyTimeoutMs = 15000);
    ~ScanCoordinator() override;

    /** Starts the worker once; true when it is running. */
    bool launch();

    /** The worker's process id once launched; 0 when it could not be told. */
    int getWorkerProcessId() const noexcept { return workerProcessId; }

    /** Waits until the worker said "READY"; false when the connection was lost, the
        abort flag was raised, or the ready time-out passed (the worker then counts as lost). */
    bool waitUntilReady (const std::atomic<bool>& abortFlag);

    /** Sends one "SCAN" element for the file; false when it could not be sent. searchPath
        (an LV2 plug-in's, in juce::FileSearchPath's text form) goes with it when not empty. */
    bool sendScanRequest (const juce::String& formatName, const juce::String& fileOrIdentifier, int requestId,
                          const juce::String& searchPath = {});

    /** Waits for the "FOUND" of this request and loads its descriptions into result;
        refusal, when given, receives the worker's reason for refusing the file (its
        "reason" attribute), empty when it gave none.
        False on time-out (timeoutMs > 0), a lost connection, or the abort flag. A
        worker that has not said "READY" within the ready time-out is taken as lost. */
    bool waitForReply (int requestId, juce::OwnedArray<juce::PluginDescription>& result,
                       const std::atomic<bool>& abortFlag, int timeoutMs, juce::String* refusal = nullptr);

    /** A message from the worker as XML, or null when it does not read. The worker
        writes with JUCE's XML writer, which escapes every character outside plain
        ASCII, so other bytes are refused unparsed, as is a processing instruction
        past a leading declaration: the library's text handling and XML parser are
        not safe against either (one overruns the heap, the other never returns),
        and the worker runs plug-in code. Any thread. */
    static std::unique_ptr<juce::XmlElement> parseWorkerMessage (const void* data, size_t size);

    /** The descriptions of a "FOUND" element; children that do not load are skipped. */
    static void readFoundReply (const juce::XmlElement& found, juce::OwnedArray<juce::PluginDescription>& result);

    /** Starts the target with "--scan-worker-selftest" and describes what happened,
        one line each: for a log that explains why a worker could not come up. */
    static juce::StringArray runLaunchProbe (const juce::File& target);

    /** Copies the last lines of the worker's own log into the session log. */
    static void logWorkerLogTail (int numLines);

    /** "scan-worker.log" in the log folder. */
    static juce::File getWorkerLogFile();
    /** The lines of the worker log's last part (a log grown large, or not a regular file, is never read whole). */
    static juce::StringArray readWorkerLogLines();

    std::atomic<bool> launched { false }, connectionLost { false }, readyReceived { false };
    std::atomic<juce::uint32> launchTimeMs { 0 };

    static constexpr const char* commandLineId = "PluginScan";

private:
    void handleMessageFromWorker (const juce::MemoryBlock&) override;
    void handleConnectionLost() override;

    const juce::File executable;
    const int connectionTimeoutMs, readyTimeoutMs;
    int workerProcessId = 0;
    juce::OwnedArray<juce::XmlElement> replies;
    juce::CriticalSection repliesLock;
    juce::WaitableEvent replyArrived;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanCoordinator)
};

/** One protocol element written as the messages carry it: no XML header, one line. */
juce::MemoryBlock toScanMessage (const juce::XmlElement&);

} // namespace kalvo
