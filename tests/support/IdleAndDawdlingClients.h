#pragma once

#include "support/LocalSocketClient.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace kalvo::test
{

/** Local programs at a socket that never send a whole message: some stay
    silent, one sends a byte every 50 ms for as long as it is let. */
class IdleAndDawdlingClients
{
public:
    IdleAndDawdlingClients (const juce::File& socketFile, int idleCount);
    ~IdleAndDawdlingClients();

    bool allConnected() const;
    /** Waits until the other end has closed every one, the dawdler too although it kept sending. */
    bool allClosedWithin (int timeoutMs);

private:
    std::vector<std::unique_ptr<LocalSocketClient>> idle;
    LocalSocketClient dawdler;
    std::atomic<bool> dawdlerClosed { false }, stopDawdling { false };
    std::thread dawdling;

    JUCE_DECLARE_NON_COPYABLE (IdleAndDawdlingClients)
};

} // namespace kalvo::test
