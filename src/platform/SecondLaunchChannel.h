#pragma once

#include "base/LogRateLimit.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kalvo
{

/** Hands a second launch's command line to the running instance.

    The running instance listens on a local socket in the user's application
    folder that only the same user can open; a later launch connects, sends its
    working directory and arguments and exits. The listener serves its clients
    side by side, each within a deadline of its own, so that a client that
    dawdles or stays idle delays no other. Requests are handed to the callback
    on the listener's own thread; the owner moves them to the message thread.
*/
class SecondLaunchChannel
{
public:
    /** What a launch asks of the running instance. The texts are the bytes the
        launch was given: a file's name need not be UTF-8. */
    struct Request
    {
        std::string workingDirectory;
        std::vector<std::string> arguments;
        /** Non-zero instead of the arguments: the launch's request was this long, more than a request may be. */
        size_t refusedBytes = 0;

        /** This process's working directory and the arguments after the program's name. */
        static Request fromArguments (const std::vector<std::string>& arguments);
    };

    using RequestCallback = std::function<void (Request)>;

    enum class Delivery
    {
        taken, // the running instance took the request
        refusedTooLong, // the request was too long; the running instance was told so
        noListener, // nothing listens at the socket
        noAnswer // something listens but did not take the request in time
    };

    /** The socket file used for this user's instances. */
    static juce::File getDefaultSocketFile();

    /** Connects to a running instance at socketFile and sends it the request, waiting
        at most answerWaitMs for it to be taken. */
    static Delivery sendToRunningInstance (const juce::File& socketFile, const Request& request,
                                           int waitMs = answerWaitMs);

    explicit SecondLaunchChannel (RequestCallback onRequest);
    ~SecondLaunchChannel();

    /** Starts listening at socketFile (replacing a socket file nothing answers at);
        false with a logged reason otherwise. Only the running instance calls this. */
    bool startListening (const juce::File& socketFile);

    void stopListening();

    bool isListening() const noexcept { return listenFd.load() >= 0; }

    /** The longest request the running instance takes, in bytes. */
    static constexpr size_t maxRequestBytes = 64 * 1024;
    /** How long a client has to send its whole request, from when it is accepted. */
    static constexpr int requestDeadlineMs = 5000;
    /** How long a launch waits for the running instance to take its request. */
    static constexpr int answerWaitMs = 10000;
    /** Clients served at once; more wait to be accepted. */
    static constexpr int maxClients = 32;

    static std::string encode (const Request& request);
    /** The request a message holds; none for a message that is not one. */
    static std::optional<Request> decode (const std::string& message);

private:
    struct Client;

    void serveLoop();
    void acceptClient (std::vector<Client>& clients);
    /** Reads what the client sent; false once it is done with (answered or dropped). */
    bool readFrom (Client& client);
    void answer (Client& client);
    /** What a client that is no launch's own did, at most once a second however fast they come. */
    void logRefusal (const juce::String& what);

    RequestCallback onRequest;
    juce::File socketFile;
    std::atomic<int> listenFd { -1 };
    int wakePipe[2] { -1, -1 };
    std::thread listener;
    LogRateLimit refusals;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SecondLaunchChannel)
};

} // namespace kalvo
