#include "platform/SecondLaunchChannel.h"
#include "base/AppDataDirectory.h"
#include "base/Logger.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kalvo
{

namespace
{
constexpr int clientTimeoutMs = 2000;
constexpr const char* socketFileName = "instance.sock";

bool fillAddress (const juce::File& file, sockaddr_un& address)
{
    const auto path = file.getFullPathName().toStdString();
    if (path.size() >= sizeof (address.sun_path))
        return false;

    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool waitFor (int fd, short events, int timeoutMs)
{
    pollfd p { fd, events, 0 };
    for (;;)
    {
        const int r = ::poll (&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0 && (p.revents & events) != 0;
    }
}
}

juce::File SecondLaunchChannel::getDefaultSocketFile() { return getAppDataDirectory().getChildFile (socketFileName); }

bool SecondLaunchChannel::sendToRunningInstance (const juce::File& file, const juce::String& commandLine)
{
    sockaddr_un address {};
    if (! fillAddress (file, address))
        return false;

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;

    bool delivered = false;
    if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
    {
        const auto bytes = commandLine.toStdString();
        size_t sent = 0;
        while (sent < bytes.size())
        {
            const auto n = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            sent += (size_t) n;
        }
        ::shutdown (fd, SHUT_WR);

        // The instance answers one byte once it has taken the line.
        char ack = 0;
        delivered = sent == bytes.size() && waitFor (fd, POLLIN, clientTimeoutMs) && ::recv (fd, &ack, 1, 0) == 1;
    }

    ::close (fd);
    return delivered;
}

SecondLaunchChannel::SecondLaunchChannel (CommandLineCallback callback) : onCommandLine (std::move (callback)) {}

SecondLaunchChannel::~SecondLaunchChannel() { stopListening(); }

bool SecondLaunchChannel::startListening (const juce::File& file)
{
    stopListening();

    sockaddr_un address {};
    if (! fillAddress (file, address))
    {
        KALVO_LOG_WARN ("Second-launch channel: socket path too long: %s", file.getFullPathName().toRawUTF8());
        return false;
    }

    const auto folder = file.getParentDirectory();
    if (! folder.createDirectory())
    {
        KALVO_LOG_WARN ("Second-launch channel: cannot create %s", folder.getFullPathName().toRawUTF8());
        return false;
    }

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;

    // A socket file left by a crashed instance answers no connection: replace it.
    ::unlink (address.sun_path);

    const auto oldMask = ::umask (0077);
    const bool bound = ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    ::umask (oldMask);

    if (! bound || ::chmod (address.sun_path, 0600) != 0 || ::listen (fd, 8) != 0 || ::pipe2 (wakePipe, O_CLOEXEC) != 0)
    {
        KALVO_LOG_WARN ("Second-launch channel: cannot listen at %s (%s)", file.getFullPathName().toRawUTF8(),
                        std::strerror (errno));
        ::close (fd);
        return false;
    }

    socketFile = file;
    listenFd = fd;
    listener = std::thread ([this] { acceptLoop(); });
    return true;
}

void SecondLaunchChannel::stopListening()
{
    if (listenFd.load() < 0)
        return;

    const char wake = 1;
    [[maybe_unused]] auto ignored = ::write (wakePipe[1], &wake, 1);
    if (listener.joinable())
        listener.join();

    ::close (listenFd.exchange (-1));
    ::close (wakePipe[0]);
    ::close (wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
    ::unlink (socketFile.getFullPathName().toRawUTF8());
}

void SecondLaunchChannel::acceptLoop()
{
    for (;;)
    {
        pollfd fds[2] = { { listenFd.load(), POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }

        if (fds[1].revents != 0)
            return;

        if ((fds[0].revents & POLLIN) != 0)
        {
            const int client = ::accept4 (listenFd.load(), nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
            {
                serveClient (client);
                ::close (client);
            }
        }
    }
}

void SecondLaunchChannel::serveClient (int clientFd)
{
    ucred peer {};
    socklen_t length = sizeof (peer);
    if (::getsockopt (clientFd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
    {
        KALVO_LOG_WARN ("Second-launch channel: refused a connection from another user");
        return;
    }

    juce::MemoryBlock received;
    char buffer[4096];
    for (;;)
    {
        if (! waitFor (clientFd, POLLIN, clientTimeoutMs))
            return;

        const auto n = ::recv (clientFd, buffer, sizeof (buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return;
        if (n == 0)
            break;

        received.append (buffer, (size_t) n);
        if (received.getSize() > (size_t) maxCommandLineBytes)
        {
            KALVO_LOG_WARN ("Second-launch channel: command line too long, ignored");
            return;
        }
    }

    const char ack = 1;
    [[maybe_unused]] auto ignored = ::send (clientFd, &ack, 1, MSG_NOSIGNAL);

    if (onCommandLine != nullptr)
        onCommandLine (
            juce::String::fromUTF8 (static_cast<const char*> (received.getData()), (int) received.getSize()));
}

} // namespace kalvo
