#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>

namespace kalvo
{

/** The worker side of the out-of-process scan: connects back to the coordinator,
    says "READY", and answers each "SCAN" with a "FOUND" listing the plug-in types
    of that file, one request at a time in arrival order. It quits the application
    when its connection is lost.

    Threads: messages arrive on the connection's thread and are only parsed and
    queued; scans run on the message thread (or, for a format that needs its
    message thread free, on the background scanner). Deleted with the application.
*/
class KalvoScanChildProcess : public juce::ChildProcessWorker,
                              private juce::AsyncUpdater,
                              private juce::DeletedAtShutdown
{
public:
    KalvoScanChildProcess();
    ~KalvoScanChildProcess() override;

    void handleMessageFromCoordinator (const juce::MemoryBlock&) override;
    void handleConnectionLost() override;

    /** Answers one request element. */
    void scanOne (const juce::XmlElement& request);
    bool needsBackgroundThread (const juce::XmlElement& request);
    /** Once: the default formats (VST3, then LV2), then CLAP. */
    void initialiseFormats();

    bool isConnectionLost() const noexcept { return connectionLost; }

    /** Seconds a worker whose connection is gone may take to quit before it is ended. */
    static constexpr int quitGraceMs = 10000;

private:
    class BackgroundScanner : public juce::Thread
    {
    public:
        explicit BackgroundScanner (KalvoScanChildProcess& owner);
        ~BackgroundScanner() override;

        void add (std::unique_ptr<juce::XmlElement>);
        void run() override;

    private:
        KalvoScanChildProcess& owner;
        juce::OwnedArray<juce::XmlElement> requests;
        juce::CriticalSection lock;
    };

    void handleAsyncUpdate() override;
    juce::AudioPluginFormat* findFormat (const juce::String& name);

    juce::AudioPluginFormatManager formatManager;
    juce::OwnedArray<juce::XmlElement> pendingRequests;
    juce::CriticalSection pendingLock;
    BackgroundScanner backgroundScanner { *this };
    std::atomic<bool> connectionLost { false }, formatsInitialised { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvoScanChildProcess)
};

} // namespace kalvo
