/*
 * Checks HttpsFetch against a small HTTP server inside the test process, which gives each path a
 * prepared response. A text comes back whole or as an empty string, and a download replaces its
 * target only once it has fully succeeded. The reason for a failure is not returned but logged, so
 * several tests also look for it in the session log. File URLs are read without any server.
 */
#include "platform/HttpsFetch.h"
#include "base/Logger.h"
#include "support/ChildProcessHelpers.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/socket.h>
#include <thread>
#include <vector>

using namespace kalvo;
using kalvo::test::LocalHttpServer;

namespace
{
constexpr int timeoutMs = kalvo::test::conditionWaitMs; // answered at once; a loaded machine may stall

juce::String sessionLog()
{
    // Flushed first, so that the files hold everything logged up to this point.
    Logger::instance().flush();
    return kalvo::test::readLogs (Logger::getLogDirectory());
}

struct Scratch
{
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }

    int countFiles() const { return folder.getNumberOfChildFiles (juce::File::findFiles); }

    // Only an unused path is chosen here; the constructor makes the folder once this member is
    // initialised.
    juce::File folder = juce::File::createTempFile ("kalvo_fetch_test");
};

// The name also serves as the path on the server, and a null logged means that no message is
// looked for.
struct Case
{
    const char* name;
    LocalHttpServer::Response response;
    bool succeeds;
    const char* logged;
};
} // namespace

TEST (HttpsFetch, OnlyAComplete2xxAnswerIsTheContent)
{
    LocalHttpServer server;
    server.setResponse ("/target", { 200, "{\"version\": \"1.4.0\"}" });

    // The moved case is redirected to /target and has to end with the content found there. The
    // truncated one sends 10 characters where 1000 are promised, so a status of 200 alone does not
    // make a success.
    const Case cases[] = {
        { "ok", { 200, "{\"version\": \"1.4.0\"}" }, true, nullptr },
        { "missing", { 404, "<html>Not Found</html>" }, false, "returned HTTP 404" },
        { "broken", { 500, "<html>Internal Server Error</html>" }, false, "returned HTTP 500" },
        { "moved", { 302, "", { "Location: /target" } }, true, nullptr },
        { "truncated", { 200, "{\"version\"", {}, 1000 }, false, nullptr },
        { "empty", { 200, "" }, false, "Download produced an empty file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = juce::String ("/") + c.name;
        server.setResponse (path, c.response);

        const auto text = HttpsFetch::fetchText (server.urlFor (path), timeoutMs);
        EXPECT_EQ (text.isNotEmpty(), c.succeeds);

        if (c.succeeds)
        {
            EXPECT_EQ (text, "{\"version\": \"1.4.0\"}");
        }

        // A download over an existing target keeps it unless the whole body arrived.
        Scratch scratch;
        const auto target = scratch.folder.getChildFile ("manifest.json");
        target.replaceWithText ("previous");
        EXPECT_EQ (HttpsFetch::downloadToFile (server.urlFor (path), target, timeoutMs), c.succeeds);
        EXPECT_EQ (target.loadFileAsString(), c.succeeds ? "{\"version\": \"1.4.0\"}" : "previous");
        // The one file is the target itself, whether it was replaced or kept.
        EXPECT_EQ (scratch.countFiles(), 1); // no temporary file left

        if (c.logged != nullptr)
        {
            EXPECT_TRUE (sessionLog().contains (c.logged));
        }
    }
}

TEST (HttpsFetch, AServerThatNeverAnswersTimesOut)
{
    LocalHttpServer server;
    server.setResponse ("/slow", { 200, "late", {}, -1, true });

    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_EQ (HttpsFetch::fetchText (server.urlFor ("/slow"), 1000), "");
    // The bound is far above the timeout of 1000 ms, as it only has to show that the call does not
    // hang. The unsigned subtraction stays right even if the counter wraps round in between.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 15000u);
}

TEST (HttpsFetch, NoServerMeansNoResponse)
{
    // The server is destroyed at the end of the block, which leaves a port number that was valid a
    // moment ago but has nobody listening.
    int port = 0;
    {
        LocalHttpServer closed;
        port = closed.getPort();
    }

    EXPECT_EQ (HttpsFetch::fetchText ("http://127.0.0.1:" + juce::String (port) + "/x", 1000), "");
    EXPECT_TRUE (sessionLog().contains ("Download failed: no response from"));
}

TEST (HttpsFetch, ACancelledDownloadLeavesNoTargetAndNoTemporaryFile)
{
    LocalHttpServer server;
    server.setResponse ("/big", { 200, juce::String::repeatedString ("x", 100000) });
    Scratch scratch;
    // The folder "sub" does not exist yet, so this also covers a target whose parent is missing.
    const auto target = scratch.folder.getChildFile ("sub").getChildFile ("big.bin");
    int calls = 0;

    EXPECT_FALSE (HttpsFetch::downloadToFile (server.urlFor ("/big"), target, timeoutMs,
                                              [&] (juce::int64)
                                              {
                                                  ++calls;
                                                  // Returning false cancels the download. The count of
                                                  // one below shows that the callback is not asked
                                                  // again afterwards.
                                                  return false;
                                              }));
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (HttpsFetch, ATextLongerThanTheLimitIsRefusedWithoutReadingItAll)
{
    LocalHttpServer server;
    const auto limit = (int) HttpsFetch::maxTextBytes;
    // An answer of exactly the limit is still accepted; the other one is four times as long. The
    // text is plain ASCII, so its length in characters equals its bytes.
    server.setResponse ("/limit", { 200, juce::String::repeatedString ("z", limit) });
    server.setResponse ("/over", { 200, juce::String::repeatedString ("z", 4 * limit) });

    EXPECT_EQ (HttpsFetch::fetchText (server.urlFor ("/limit"), timeoutMs).length(), limit);
    // A text that is too long is refused as a whole, not cut at the limit.
    EXPECT_EQ (HttpsFetch::fetchText (server.urlFor ("/over"), timeoutMs), "");
    EXPECT_TRUE (sessionLog().contains ("refused: its answer is longer than"));
}

// The server behind the limit test is still writing when its client, having read
// enough, hangs up: for the server that must be an error return, never SIGPIPE,
// which would end the whole test process.
TEST (HttpsFetch, ClientsThatHangUpAfterTheFirstByteLeaveTheServersProcessRunning)
{
    LocalHttpServer server;
    server.setResponse ("/over", { 200, juce::String::repeatedString ("z", 4 * (int) HttpsFetch::maxTextBytes) });

    // Many clients at once, so that the server is caught in the middle of writing again and again.
    constexpr int clients = 32;
    std::atomic<int> firstBytes { 0 };
    std::vector<std::thread> side;
    for (int i = 0; i < clients; ++i)
        side.emplace_back (
            [&]
            {
                juce::StreamingSocket socket;
                // A client that cannot connect just returns; it is then missing from firstBytes,
                // and the main thread reports the failure.
                if (! socket.connect ("127.0.0.1", server.getPort(), timeoutMs))
                    return;

                // Sent with MSG_NOSIGNAL, so that the client's own write cannot raise the SIGPIPE
                // this test is about.
                const std::string request = "GET /over HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
                ::send (socket.getRawSocketHandle(), request.data(), request.size(), MSG_NOSIGNAL);

                char first = 0;
                // One byte proves that the server has begun its answer. waitUntilReady gives 1
                // when there is data, 0 on a timeout and -1 on an error.
                if (socket.waitUntilReady (true, timeoutMs) == 1 && socket.read (&first, 1, true) == 1)
                    ++firstBytes;
                // Closing while most of the answer is unread is what makes the server's further
                // writes fail.
                socket.close();
            });

    for (auto& t : side)
        t.join();

    EXPECT_EQ (firstBytes.load(), clients);
    // The server may note a request a little later than its client finishes, hence the wait. It
    // has to come before the next fetch, which adds one more request.
    EXPECT_TRUE (kalvo::test::waitUntil ([&] { return (int) server.getRequests().size() == clients; }, timeoutMs));
    // And it still answers in full.
    EXPECT_EQ (HttpsFetch::fetchText (server.urlFor ("/over"), timeoutMs), "");
    // The empty text above is a refusal and not a lost connection: the client received more than
    // the limit.
    EXPECT_TRUE (sessionLog().contains ("refused: its answer is longer than"));
}

TEST (HttpsFetch, ProgressCountsEveryByte)
{
    LocalHttpServer server;
    server.setResponse ("/big", { 200, juce::String::repeatedString ("y", 150000) });
    Scratch scratch;
    juce::int64 last = 0;
    EXPECT_TRUE (HttpsFetch::downloadToFile (server.urlFor ("/big"), scratch.folder.getChildFile ("b"), timeoutMs,
                                             [&] (juce::int64 received)
                                             {
                                                 // The callback is given the running total and not
                                                 // the size of the latest piece, so the last value is
                                                 // the whole length.
                                                 last = received;
                                                 return true;
                                             }));
    EXPECT_EQ (last, 150000);
}

TEST (HttpsFetch, PostSucceedsOnlyFor2xxAndSendsBodyAndHeaders)
{
    LocalHttpServer server;
    // A 204 has no body and still counts as a success for a post, while an empty answer to a
    // download is a failure.
    server.setResponse ("/report", { 204, "" });
    server.setResponse ("/gone", { 404, "no" });
    server.setResponse ("/fail", { 500, "no" });

    EXPECT_TRUE (HttpsFetch::post (server.urlFor ("/report"), "crash text", { "X-Kalvo: 1" }, timeoutMs));
    EXPECT_FALSE (HttpsFetch::post (server.urlFor ("/gone"), "a", {}, timeoutMs));
    EXPECT_FALSE (HttpsFetch::post (server.urlFor ("/fail"), "b", {}, timeoutMs));
    EXPECT_TRUE (sessionLog().contains ("/gone returned HTTP 404"));
    EXPECT_TRUE (sessionLog().contains ("/fail returned HTTP 500"));

    // post returns only after its answer, so the requests are in the order of the calls and the
    // first is the one to /report. The size is asserted before the index is used.
    const auto requests = server.getRequests();
    ASSERT_GE (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].body, "crash text");
    EXPECT_TRUE (requests[0].headers.contains ("X-Kalvo: 1"));
}

TEST (HttpsFetch, FileUrlsAreReadDirectly)
{
    Scratch scratch;
    const auto source = scratch.folder.getChildFile ("local.json");
    source.replaceWithText ("{\"version\": \"2.0.0\"}");
    EXPECT_EQ (HttpsFetch::fetchText (juce::URL (source).toString (false), timeoutMs), "{\"version\": \"2.0.0\"}");
}
