/*
 * Answers HTTP requests on a loopback port from canned responses and keeps what was asked. One
 * thread accepts connections and gives each its own thread, which reads a request, records it,
 * looks up the response by path and sends it. The lock guards the responses, the requests and the
 * list of connection threads. A response should be set before the client asks, since an unknown
 * path gets a 404.
 */
#include "support/LocalHttpServer.h"

#include "support/ChildProcessHelpers.h"

#include <cerrno>
#include <mutex>
#include <sys/socket.h>

namespace kalvo::test
{

LocalHttpServer::LocalHttpServer()
{
    // Starts at a random port from 20000 to 39999 and steps upwards until one can be bound; port
    // stays 0 until then, which keeps the loop going.
    for (int candidate = 20000 + juce::Random().nextInt (20000); port == 0; ++candidate)
        if (listener.createListener (candidate, "127.0.0.1"))
            port = candidate;

    acceptThread = std::thread ([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // The flag comes first, so that the accept loop ends once closing the listener wakes it. The
    // event frees the threads that hold back their answer.
    stopping = true;
    stopEvent.signal();
    listener.close();
    acceptThread.join();

    // With the accept thread joined, the list can no longer grow. The lock must not be held here:
    // a connection still being served needs it to record its request, and the join would never
    // return.
    for (auto& t : connections)
        t.join();
}

void LocalHttpServer::setResponse (const juce::String& path, Response response)
{
    const std::lock_guard<std::mutex> sl (lock);
    responses[path] = std::move (response);
}

juce::String LocalHttpServer::urlFor (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

std::vector<LocalHttpServer::Request> LocalHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return requests;
}

void LocalHttpServer::acceptLoop()
{
    while (! stopping)
    {
        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

        if (client == nullptr || stopping)
            break;

        const std::lock_guard<std::mutex> sl (lock);
        connections.emplace_back ([this, c = client.release()] { serve (std::unique_ptr<juce::StreamingSocket> (c)); });
    }
}

void LocalHttpServer::serve (std::unique_ptr<juce::StreamingSocket> socket)
{
    juce::MemoryBlock received;
    char buffer[4096];
    juce::String head;

    // The request line and headers, then as much body as Content-Length says.
    while (! head.contains ("\r\n\r\n"))
    {
        if (socket->waitUntilReady (true, conditionWaitMs) != 1)
            return;

        const auto n = socket->read (buffer, sizeof (buffer), false);
        if (n <= 0)
            return;

        received.append (buffer, (size_t) n);
        // Decoded again from all bytes so far, because the blank line that ends the headers may be
        // split between two reads.
        head = received.toString();
    }

    Request request;
    const auto headerText = head.upToFirstOccurrenceOf ("\r\n\r\n", false, false);
    auto lines = juce::StringArray::fromLines (headerText);
    lines.removeEmptyStrings();
    request.method = lines[0].upToFirstOccurrenceOf (" ", false, false);
    // From "GET /a?x=1 HTTP/1.1" this takes "/a?x=1": the query is part of the key the response is
    // looked up by.
    request.path = lines[0].fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
    lines.remove (0);
    request.headers = lines;

    int contentLength = 0;
    for (auto& line : lines)
        if (line.startsWithIgnoreCase ("Content-Length:"))
            contentLength = line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();

    auto body = head.fromFirstOccurrenceOf ("\r\n\r\n", false, false);
    // Counts bytes, not characters, as Content-Length does; part of the body may have come with
    // the headers already.
    while (body.getNumBytesAsUTF8() < (size_t) contentLength && socket->waitUntilReady (true, conditionWaitMs) == 1)
    {
        const auto n = socket->read (buffer, sizeof (buffer), false);
        if (n <= 0)
            break;
        body += juce::String::fromUTF8 (buffer, n);
    }
    request.body = body;

    Response response;
    {
        const std::lock_guard<std::mutex> sl (lock);
        requests.push_back (request);
        auto it = responses.find (request.path);
        response = it != responses.end() ? it->second : Response { 404, "not found" };
    }

    if (response.neverAnswer)
    {
        // The event is manual-reset, so one signal releases every waiting thread, and one that
        // arrives after the signal passes straight through.
        stopEvent.wait (-1);
        return;
    }

    const auto bodyUtf8 = response.body.toStdString();
    // With a body of "abc" and an announced length of 10, the client gets 3 bytes and then a
    // closed connection, as in a broken download.
    const auto length = response.announcedLength >= 0 ? response.announcedLength : (int) bodyUtf8.size();
    juce::String reply;
    reply << "HTTP/1.1 " << response.status << " Status\r\n";
    for (auto& h : response.headers)
        reply << h << "\r\n";
    reply << "Content-Length: " << length << "\r\nConnection: close\r\n\r\n";
    const auto replyText = reply.toStdString() + bodyUtf8;

    // A send may take only part of the text, so sent marks where the next one goes on.
    for (size_t sent = 0; sent < replyText.size();)
    {
        // Not StreamingSocket::write: a client that has stopped reading and closed would
        // raise SIGPIPE and end the whole test process; here it is an error return.
        const auto n = ::send (socket->getRawSocketHandle(), replyText.data() + sent, replyText.size() - sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent += (size_t) n;
        // A full send buffer: wait for room. Anything else: the client has gone.
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        {
            if (socket->waitUntilReady (false, conditionWaitMs) != 1)
                break;
        }
        else
        {
            return;
        }
    }

    // Closing while the client still reads could reset the connection: wait until it is done.
    while (socket->waitUntilReady (true, 2000) == 1 && socket->read (buffer, sizeof (buffer), false) > 0)
    {
    }

    socket->close();
}

} // namespace kalvo::test
