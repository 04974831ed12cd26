#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <thread>

namespace kalvo
{

/** Hands a second launch's command line to the running instance.

    The running instance listens on a local socket in the user's application
    folder that only the same user can open; a later launch connects, sends its
    command line and exits. Received command lines are handed to the callback on
    the listener's own thread; the owner moves them to the message thread.
*/
class SecondLaunchChannel
{
public:
    using CommandLineCallback = std::function<void (const juce::String&)>;

    /** The socket file used for this user's instances. */
    static juce::File getDefaultSocketFile();

    /** Connects to a running instance at socketFile and sends it the command line.
        True when an instance took it. */
    static bool sendToRunningInstance (const juce::File& socketFile, const juce::String& commandLine);

    explicit SecondLaunchChannel (CommandLineCallback onCommandLine);
    ~SecondLaunchChannel();

    /** Starts listening at socketFile (replacing a stale socket); false with a logged reason otherwise. */
    bool startListening (const juce::File& socketFile);

    void stopListening();

    bool isListening() const noexcept { return listenFd.load() >= 0; }

    static constexpr int maxCommandLineBytes = 64 * 1024;

private:
    void acceptLoop();
    void serveClient (int clientFd);

    CommandLineCallback onCommandLine;
    juce::File socketFile;
    std::atomic<int> listenFd { -1 };
    int wakePipe[2] { -1, -1 };
    std::thread listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SecondLaunchChannel)
};

} // namespace kalvo
