/*
 * Holds several silent connections and one that trickles single bytes from its own thread, to see
 * whether a server drops them. The thread and the waiting test share two atomic flags: one ends
 * the loop, the other records the first failed send.
 */
#include "support/IdleAndDawdlingClients.h"
#include "support/ChildProcessHelpers.h"

namespace kalvo::test
{

IdleAndDawdlingClients::IdleAndDawdlingClients (const juce::File& socketFile, int idleCount) : dawdler (socketFile)
{
    for (int i = 0; i < idleCount; ++i)
        idle.push_back (std::make_unique<LocalSocketClient> (socketFile));

    dawdling = std::thread (
        [this]
        {
            while (! stopDawdling && ! dawdlerClosed)
            {
                dawdlerClosed = ! dawdler.send ("k");
                juce::Thread::sleep (50);
            }
        });
}

IdleAndDawdlingClients::~IdleAndDawdlingClients()
{
    // Set before the join, or the loop would run on for as long as the server kept the connection
    // open.
    stopDawdling = true;
    dawdling.join();
}

bool IdleAndDawdlingClients::allConnected() const
{
    for (const auto& client : idle)
        if (! client->isConnected())
            return false;
    return dawdler.isConnected();
}

bool IdleAndDawdlingClients::allClosedWithin (int timeoutMs)
{
    // One deadline for all clients: of 1000 ms, if the first takes 300, the rest share 700.
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (auto& client : idle)
        if (client->awaitAnswer (std::max (0, (int) (end - juce::Time::getMillisecondCounterHiRes()))) != -1)
            return false;
    return waitUntil ([this] { return dawdlerClosed.load(); },
                      std::max (0, (int) (end - juce::Time::getMillisecondCounterHiRes())));
}

} // namespace kalvo::test
