#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace kalvo::test
{

/** A small HTTP/1.1 server on 127.0.0.1 for tests: each path answers as set up,
    one connection at a time per thread. Requests are recorded. */
class LocalHttpServer
{
public:
    struct Response
    {
        int status = 200;
        juce::String body;
        juce::StringArray headers;
        /** Announce this many bytes but send only the body, then close. -1: the body's size. */
        int announcedLength = -1;
        /** Accept, read the request, then answer nothing until the server stops. */
        bool neverAnswer = false;
    };

    struct Request
    {
        juce::String method, path, body;
        juce::StringArray headers;
    };

    LocalHttpServer();
    ~LocalHttpServer();

    void setResponse (const juce::String& path, Response);
    juce::String urlFor (const juce::String& path) const;
    int getPort() const noexcept { return port; }
    std::vector<Request> getRequests() const;

private:
    void acceptLoop();
    void serve (std::unique_ptr<juce::StreamingSocket>);

    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<bool> stopping { false };
    juce::WaitableEvent stopEvent { true };
    std::thread acceptThread;
    std::vector<std::thread> connections;
    mutable std::mutex lock;
    std::map<juce::String, Response> responses;
    std::vector<Request> requests;
};

} // namespace kalvo::test
