/*
 * Passes a later launch's command line to the running instance over a Unix domain stream socket.
 * Requests travel as NUL-terminated fields, built by encode and checked by decode. The sender
 * writes one message, shuts down its writing side and waits for a one-byte answer; that end of
 * stream is what makes the listener decode the message, acknowledge it and run the callback. One
 * thread polls the listening socket and its clients, and a pipe wakes it when stopListening wants
 * it to end. Clients and the refusal limiter are touched by that thread alone, so they need no
 * lock.
 */
#include "platform/SecondLaunchChannel.h"
#include "base/AppDataDirectory.h"
#include "base/Logger.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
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
constexpr const char* socketFileName = "instance.sock";

// A message is NUL-terminated fields: the magic, the kind, then the kind's own fields.
constexpr const char* magic = "kalvo-launch-1";
constexpr const char* openKind = "open"; // working directory, then the arguments
constexpr const char* tooLongKind = "too-long"; // the request's length in bytes

// False when the path does not fit. The size test keeps room for the terminating NUL: with Linux's
// 108-byte sun_path, 107 bytes fit and 108 do not. Bytes are counted, not characters, so accented
// folder names use up the room faster.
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

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// Rounds up and never goes below 0. With 0.3 ms left it gives 1; a 0 would make poll return at
// once and the caller spin until the deadline had really passed. A negative value would make poll
// wait forever.
int msUntil (double deadline) { return std::max (0, (int) std::ceil (deadline - nowMs())); }

// True only if one of the wanted events arrived by the deadline. The remaining time is computed
// afresh on each turn, so a signal that interrupts poll does not lengthen the wait.
bool waitFor (int fd, short events, double deadline)
{
    pollfd p { fd, events, 0 };
    for (;;)
    {
        const int r = ::poll (&p, 1, msUntil (deadline));
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0 && (p.revents & events) != 0;
    }
}

// A stream socket may take only part of the bytes, so this goes on from where the last send
// stopped. MSG_NOSIGNAL turns a peer that has closed into an error return; without it SIGPIPE
// could end the process.
bool sendAll (int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        const auto n = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += (size_t) n;
    }
    return true;
}

// Every field gets its own NUL, the last one too, so empty arguments survive the trip. A NUL
// inside a field would split it in two at the other end; command-line arguments cannot contain
// one.
std::string joinFields (const std::vector<std::string>& fields)
{
    std::string message;
    for (const auto& field : fields)
        message.append (field).push_back ('\0');
    return message;
}
} // namespace

//==============================================================================
struct SecondLaunchChannel::Client
{
    // Plain data without a destructor, so the vector can move and erase clients without closing
    // anything. Whoever drops a client must close its descriptor first.
    int fd = -1;
    double deadline = 0;
    std::string received;
};

SecondLaunchChannel::Request SecondLaunchChannel::Request::fromArguments (const std::vector<std::string>& arguments)
{
    Request request;
    request.arguments = arguments;

    // ERANGE means the path is longer than the buffer, so it doubles until the path fits.
    std::vector<char> buffer (PATH_MAX);
    while (::getcwd (buffer.data(), buffer.size()) == nullptr && errno == ERANGE)
        buffer.resize (buffer.size() * 2);
    request.workingDirectory = buffer.data();
    return request;
}

std::string SecondLaunchChannel::encode (const Request& request)
{
    if (request.refusedBytes > 0)
        return joinFields ({ magic, tooLongKind, std::to_string (request.refusedBytes) });

    std::vector<std::string> fields { magic, openKind, request.workingDirectory };
    fields.insert (fields.end(), request.arguments.begin(), request.arguments.end());
    return joinFields (fields);
}

// Takes the message apart again and rejects whatever encode would not have produced in form.
// Arguments may be absent, so an "open" message has at least three fields: magic, kind and working
// directory.
std::optional<SecondLaunchChannel::Request> SecondLaunchChannel::decode (const std::string& message)
{
    // The final NUL is required here so that find in the loop below succeeds for every field and
    // the end index is always valid.
    if (message.empty() || message.back() != '\0')
        return std::nullopt;

    std::vector<std::string> fields;
    for (size_t start = 0; start < message.size();)
    {
        const auto end = message.find ('\0', start);
        fields.push_back (message.substr (start, end - start));
        start = end + 1;
    }

    if (fields.size() < 3 || fields[0] != magic)
        return std::nullopt;

    Request request;
    if (fields[1] == tooLongKind)
    {
        // Text that does not start with a number reads as 0 and is rejected with the non-positive
        // values, since 0 in refusedBytes stands for an ordinary request.
        const auto bytes = juce::String (fields[2]).getLargeIntValue();
        if (fields.size() != 3 || bytes <= 0)
            return std::nullopt;
        request.refusedBytes = (size_t) bytes;
        return request;
    }

    // A relative working directory would resolve against the running instance's own.
    if (fields[1] != openKind || fields[2].empty() || fields[2][0] != '/')
        return std::nullopt;

    request.workingDirectory = fields[2];
    request.arguments.assign (fields.begin() + 3, fields.end());
    return request;
}

juce::File SecondLaunchChannel::getDefaultSocketFile() { return getAppDataDirectory().getChildFile (socketFileName); }

SecondLaunchChannel::Delivery SecondLaunchChannel::sendToRunningInstance (const juce::File& file,
                                                                          const Request& request, int waitMs)
{
    sockaddr_un address {};
    if (! fillAddress (file, address))
        return Delivery::noListener;

    auto message = encode (request);
    // The limit applies to the encoded message, NULs included, and uses the same comparison as
    // readFrom: exactly 65536 bytes still pass. A 70000-byte request is replaced by a notice of 30
    // bytes: 15 for the magic, 9 for the kind and 6 for the number, each with its NUL.
    const bool tooLong = message.size() > maxRequestBytes;
    if (tooLong)
    {
        // The running instance only hears that it was too long, and tells the user.
        Request notice;
        notice.refusedBytes = message.size();
        message = encode (notice);
    }

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Delivery::noListener;

    const auto deadline = nowMs() + waitMs;

    // Bounds the connect too, should the listener's queue be full.
    timeval timeout { waitMs / 1000, (waitMs % 1000) * 1000 };
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));

    // The pessimistic result is set first; the paths below change it only when they know better. A
    // failed send, a timeout and a connection closed without the answer byte all stay noAnswer.
    auto delivery = Delivery::noAnswer;
    int connected = -1;
    do
        connected = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    while (connected != 0 && errno == EINTR && nowMs() < deadline);

    if (connected != 0)
    {
        // Something that accepts connections is alive; only a socket nothing listens at is free.
        if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTSOCK)
            delivery = Delivery::noListener;
    }
    else if (sendAll (fd, message))
    {
        ::shutdown (fd, SHUT_WR);

        // The instance answers one byte once it has taken the request.
        char ack = 0;
        if (waitFor (fd, POLLIN, deadline) && ::recv (fd, &ack, 1, 0) == 1)
            delivery = tooLong ? Delivery::refusedTooLong : Delivery::taken;
    }

    ::close (fd);
    return delivery;
}

//==============================================================================
SecondLaunchChannel::SecondLaunchChannel (RequestCallback callback) : onRequest (std::move (callback)) {}

SecondLaunchChannel::~SecondLaunchChannel() { stopListening(); }

// Listening can be restarted: an earlier listener is stopped first. listenFd is set only once
// every step has succeeded, so after a failure isListening is false and stopListening does
// nothing.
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

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;

    // Only the running instance listens: a socket file here was left by one that has ended.
    ::unlink (address.sun_path);

    // The mask makes bind create the socket file without access for group or others, leaving no
    // moment before chmod when it is open to them. The mask belongs to the whole process, so it is
    // put back right after bind.
    const auto oldMask = ::umask (0077);
    const bool bound = ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    ::umask (oldMask);

    // The pipe comes last in the chain, so a failure in any step leaves no pipe ends to close.
    if (! bound || ::chmod (address.sun_path, 0600) != 0 || ::listen (fd, 64) != 0
        || ::pipe2 (wakePipe, O_CLOEXEC) != 0)
    {
        KALVO_LOG_WARN ("Second-launch channel: cannot listen at %s (%s)", file.getFullPathName().toRawUTF8(),
                        std::strerror (errno));
        ::close (fd);
        return false;
    }

    // Both members are set before the thread starts, because serveLoop reads listenFd from its
    // first turn.
    socketFile = file;
    listenFd = fd;
    listener = std::thread ([this] { serveLoop(); });
    return true;
}

// Does nothing when not listening, so the destructor and startListening may call it freely. It
// joins the listener, so it must not be called from the request callback, which runs on that
// thread.
void SecondLaunchChannel::stopListening()
{
    if (listenFd.load() < 0)
        return;

    const char wake = 1;
    // The byte makes the pipe readable, which ends a poll that may have no timeout. The
    // descriptors are closed only after the join, as the thread still uses them until then.
    [[maybe_unused]] auto ignored = ::write (wakePipe[1], &wake, 1);
    if (listener.joinable())
        listener.join();

    ::close (listenFd.exchange (-1));
    ::close (wakePipe[0]);
    ::close (wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
    ::unlink (socketFile.getFullPathName().toRawUTF8());
}

// Runs on the listener thread only. When a line is let through, heldBack holds the number of
// refusals swallowed before it.
void SecondLaunchChannel::logRefusal (const juce::String& what)
{
    int heldBack = 0;
    if (! refusals.shouldLog (nowMs(), heldBack))
        return;

    if (heldBack > 0)
        KALVO_LOG_WARN ("Second-launch channel: %s (and %d more refused since the last such line)", what.toRawUTF8(),
                        heldBack);
    else
        KALVO_LOG_WARN ("Second-launch channel: %s", what.toRawUTF8());
}

// Each turn drops late clients, rebuilds the poll list, waits, reads from the ready clients and
// then accepts at most one new one. It ends on a wake byte or a poll failure other than EINTR.
void SecondLaunchChannel::serveLoop()
{
    std::vector<Client> clients;
    std::vector<pollfd> fds;

    for (;;)
    {
        // Each client has one deadline for its whole request, however it spaces its bytes.
        const auto now = nowMs();
        // Partitioned, not removed: the late clients themselves go to the end, to be closed.
        const auto late =
            std::partition (clients.begin(), clients.end(), [now] (const Client& c) { return now < c.deadline; });
        for (auto c = late; c != clients.end(); ++c)
        {
            logRefusal ("a connection sent no whole request within " + juce::String (requestDeadlineMs)
                        + " ms; closed");
            ::close (c->fd);
        }
        clients.erase (late, clients.end());

        fds.clear();
        // The order is fixed: slot 0 is the wake pipe, slot 1 the listening socket, and client i
        // sits in slot i + 2. At the client limit slot 1 holds -1, which poll skips.
        fds.push_back ({ wakePipe[0], POLLIN, 0 });
        // At the limit, further clients wait in the listen queue until one is done.
        fds.push_back ({ (int) clients.size() < maxClients ? listenFd.load() : -1, POLLIN, 0 });
        // Without clients the wait has no end (-1). Otherwise it lasts until the nearest deadline,
        // so that an idle client is dropped on time.
        int timeoutMs = -1;
        for (const auto& c : clients)
        {
            fds.push_back ({ c.fd, POLLIN, 0 });
            const auto left = msUntil (c.deadline);
            timeoutMs = timeoutMs < 0 ? left : std::min (timeoutMs, left);
        }

        if (::poll (fds.data(), fds.size(), timeoutMs) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }

        if (fds[0].revents != 0)
            break;

        // Goes backwards because erasing client i shifts only those after it, which are already
        // handled; the slots of the rest still match. Accepting waits until after this loop, since
        // a new client has no slot in this turn's list.
        for (size_t i = clients.size(); i-- > 0;)
            if (fds[i + 2].revents != 0 && ! readFrom (clients[i]))
            {
                ::close (clients[i].fd);
                clients.erase (clients.begin() + (std::ptrdiff_t) i);
            }

        if ((fds[1].revents & POLLIN) != 0)
            acceptClient (clients);
    }

    // Launches still connected see the stream end without an answer byte and report noAnswer.
    for (auto& c : clients)
        ::close (c.fd);
}

void SecondLaunchChannel::acceptClient (std::vector<Client>& clients)
{
    const int fd = ::accept4 (listenFd.load(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;

    // The kernel supplies the peer's user id, so the check does not depend on anything the client
    // sends.
    ucred peer {};
    socklen_t length = sizeof (peer);
    if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
    {
        logRefusal ("refused a connection from another user");
        ::close (fd);
        return;
    }

    clients.push_back ({ fd, nowMs() + requestDeadlineMs, {} });
}

// Reads until the socket is drained. EAGAIN means more may come, so the client is kept; end of
// stream means the request is whole. On false the caller closes the descriptor.
bool SecondLaunchChannel::readFrom (Client& client)
{
    char buffer[4096];
    for (;;)
    {
        const auto n = ::recv (client.fd, buffer, sizeof (buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0)
        {
            answer (client);
            return false;
        }

        client.received.append (buffer, (size_t) n);
        // Checked after each chunk, so at most 65536 + 4096 = 69632 bytes are held. The refused
        // size reported below is what had arrived so far, not the full length.
        if (client.received.size() > maxRequestBytes)
        {
            logRefusal ("a request longer than " + juce::String ((int) maxRequestBytes) + " bytes was refused");
            // Whoever launched expects something to happen: the window says why nothing did.
            if (onRequest != nullptr)
            {
                Request refused;
                refused.refusedBytes = client.received.size();
                onRequest (std::move (refused));
            }
            return false;
        }
    }
}

void SecondLaunchChannel::answer (Client& client)
{
    auto request = decode (client.received);
    if (! request.has_value())
    {
        logRefusal ("ignored a message that is no launch request (" + juce::String ((int) client.received.size())
                    + " bytes)");
        return;
    }

    // A launch that gave up waiting has told its user that nothing happened: keep it so.
    const char ack = 1;
    // The answer goes out before the callback runs, so a slow callback cannot make the launch time
    // out, and a failed send keeps the request from being carried out.
    if (::send (client.fd, &ack, 1, MSG_NOSIGNAL) != 1)
    {
        logRefusal ("a launch gave up before its request was taken; ignored");
        return;
    }

    if (onRequest != nullptr)
        onRequest (std::move (*request));
}

} // namespace kalvo
