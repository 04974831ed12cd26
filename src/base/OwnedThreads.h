#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kalvo
{

/** Work that runs on threads of its own and belongs to an owner: the destructor
    waits until every piece has returned. A detached thread would run on while the
    process ends, into the log, the message manager and JUCE's statics as they are
    destroyed; work here ends before its owner does, and must itself be bounded (a
    request with a time-out). Launch from one thread (the owner's). */
class OwnedThreads
{
public:
    OwnedThreads() = default;
    ~OwnedThreads();

    /** Starts work on a new thread; threads whose work has returned are joined first. */
    void launch (std::function<void()> work);

private:
    struct Running
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void joinFinished();

    std::vector<Running> threads;

    JUCE_DECLARE_NON_COPYABLE (OwnedThreads)
};

} // namespace kalvo
