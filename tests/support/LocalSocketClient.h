#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace kalvo::test
{

/** A connection of the test's own to a local (Unix domain) stream socket, as
    any local program could open one. Writes never raise SIGPIPE. */
class LocalSocketClient
{
public:
    explicit LocalSocketClient (const juce::File& socketFile);
    ~LocalSocketClient();

    bool isConnected() const noexcept { return connected; }
    /** Whether all the bytes went out (false once the other end has closed). */
    bool send (const std::string& bytes);
    /** Says that nothing more will be sent. */
    void finishSending();
    /** Waits up to timeoutMs for the other end: the byte it sent, -1 when it closed, -2 when nothing came. */
    int awaitAnswer (int timeoutMs);

private:
    int fd = -1;
    bool connected = false;

    JUCE_DECLARE_NON_COPYABLE (LocalSocketClient)
};

} // namespace kalvo::test
