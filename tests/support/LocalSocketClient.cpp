/*
 * Wraps one Unix domain stream connection, opened in the constructor and closed in the destructor.
 * A failed connection does not throw: it leaves connected false, and send then refuses without
 * touching the socket.
 */
#include "support/LocalSocketClient.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kalvo::test
{

LocalSocketClient::LocalSocketClient (const juce::File& socketFile)
{
    sockaddr_un address {};
    const auto path = socketFile.getFullPathName().toStdString();
    fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The path needs room for its terminating zero, so one that exactly fills sun_path is refused
    // too.
    if (fd < 0 || path.size() >= sizeof (address.sun_path))
        return;

    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    connected = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
}

LocalSocketClient::~LocalSocketClient()
{
    if (fd >= 0)
        ::close (fd);
}

bool LocalSocketClient::send (const std::string& bytes)
{
    return connected && ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t) bytes.size();
}

void LocalSocketClient::finishSending() { ::shutdown (fd, SHUT_WR); }

int LocalSocketClient::awaitAnswer (int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    if (::poll (&p, 1, timeoutMs) != 1)
        return -2;

    char byte = 0;
    // A close also ends the poll, and recv then returns 0. The unsigned cast keeps a received 0xff
    // at 255, distinct from -1.
    return ::recv (fd, &byte, 1, 0) == 1 ? (int) (unsigned char) byte : -1;
}

} // namespace kalvo::test
