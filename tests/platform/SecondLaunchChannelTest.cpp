/*
 * Exercises handing a launch over to an already running instance through a Unix socket, with both
 * ends in one process. A channel listens on a socket in a temporary folder, senders or raw clients
 * connect to it, and accepted requests arrive through a callback that stores them under a lock.
 * The tests check the sender's Delivery result as well as what the instance was told. They also
 * cover slow, silent, oversized and malformed clients, and the message encoding by itself.
 */
#include "platform/SecondLaunchChannel.h"
#include "support/ChildProcessHelpers.h"
#include "support/IdleAndDawdlingClients.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using kalvo::SecondLaunchChannel;
using kalvo::test::IdleAndDawdlingClients;
using kalvo::test::LocalSocketClient;
using Delivery = SecondLaunchChannel::Delivery;
using Request = SecondLaunchChannel::Request;

namespace
{
// Collects what the channel delivers. The lock lets the callback run on another thread than the
// test that polls the count.
struct Received
{
    std::mutex lock;
    std::vector<Request> requests;

    SecondLaunchChannel::RequestCallback callback()
    {
        // Captures this, so the object must outlive the channel that holds the callback.
        return [this] (Request request)
        {
            std::lock_guard<std::mutex> l (lock);
            requests.push_back (std::move (request));
        };
    }

    size_t count()
    {
        std::lock_guard<std::mutex> l (lock);
        return requests.size();
    }
};

Request request (std::vector<std::string> arguments)
{
    Request r;
    r.workingDirectory = "/home/me/songs";
    r.arguments = std::move (arguments);
    return r;
}

class SecondLaunchChannelTest : public ::testing::Test
{
protected:
    // Only a name at first: the folder does not exist until a test or startListening makes it.
    juce::TemporaryFile folder;
    juce::File socket = folder.getFile().getChildFile ("instance.sock");
    Received received;
    // Declared after received, whose callback it takes: members are built in this order and
    // destroyed in reverse, so the callback's target is there for the channel's whole life.
    SecondLaunchChannel channel { received.callback() };

    void TearDown() override
    {
        // Listening ends before the folder that holds the socket is deleted.
        channel.stopListening();
        folder.getFile().deleteRecursively();
    }
};
} // namespace

TEST_F (SecondLaunchChannelTest, RunningInstanceReceivesEachRequestAsItsBytes)
{
    ASSERT_TRUE (channel.startListening (socket));

    struct stat info
    {
    };
    ASSERT_EQ (::stat (socket.getFullPathName().toRawUTF8(), &info), 0);
    // Connecting to a Unix socket on Linux needs write permission on it, so this mode leaves
    // launches to the user who owns the instance.
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    // The lone \xe9 is not valid UTF-8, so it survives only if arguments travel as raw bytes. The
    // second request has no arguments and must still arrive as a request.
    const Request sent[] = { request ({ "My Song.klv", "caf\xe9.klv", "-x" }), request ({}) };
    for (const auto& r : sent)
        EXPECT_EQ (SecondLaunchChannel::sendToRunningInstance (socket, r), Delivery::taken);

    // Polled, so the test holds even if the answer reaches the sender before the callback has
    // stored the request.
    ASSERT_TRUE (kalvo::test::waitUntil ([&] { return received.count() == 2; }, kalvo::test::conditionWaitMs));
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (received.requests[i].workingDirectory, sent[i].workingDirectory);
        EXPECT_EQ (received.requests[i].arguments, sent[i].arguments);
        EXPECT_EQ (received.requests[i].refusedBytes, 0u);
    }

    channel.stopListening();
    EXPECT_FALSE (socket.exists());
    EXPECT_EQ (SecondLaunchChannel::sendToRunningInstance (socket, request ({ "late" })), Delivery::noListener);
}

TEST_F (SecondLaunchChannelTest, StaleSocketOfAnEndedInstanceIsReplaced)
{
    folder.getFile().createDirectory();
    // A plain file in the socket's place: nothing can be listening there, and startListening has
    // to replace it instead of failing because the path is taken.
    socket.replaceWithText ("left over");
    EXPECT_EQ (SecondLaunchChannel::sendToRunningInstance (socket, request ({ "x" })), Delivery::noListener);

    ASSERT_TRUE (channel.startListening (socket));
    EXPECT_EQ (SecondLaunchChannel::sendToRunningInstance (socket, request ({ "again" })), Delivery::taken);
    EXPECT_TRUE (kalvo::test::waitUntil ([&] { return received.count() == 1; }, kalvo::test::conditionWaitMs));
}

TEST_F (SecondLaunchChannelTest, IdleAndDawdlingClientsDelayNoLaunchAndAreClosedAtTheirDeadline)
{
    ASSERT_TRUE (channel.startListening (socket));

    IdleAndDawdlingClients hostile (socket, 4);
    ASSERT_TRUE (hostile.allConnected());

    // Served beside them, within the wait a launch gives it.
    EXPECT_EQ (SecondLaunchChannel::sendToRunningInstance (socket, request ({ "song.klv" })), Delivery::taken);
    EXPECT_TRUE (kalvo::test::waitUntil ([&] { return received.count() == 1; }, kalvo::test::conditionWaitMs));

    // Its deadline is for its whole request, not for each byte.
    EXPECT_TRUE (hostile.allClosedWithin (kalvo::test::conditionWaitMs));
    // Still one: the clients that were closed at their deadline have not been reported as
    // requests.
    EXPECT_EQ (received.count(), 1u);
}

// A connection past its deadline is closed while one that is not stays open, whatever
// their order in the channel's list: the first goes first and the second a while after.
TEST_F (SecondLaunchChannelTest, EachConnectionIsClosedAtItsOwnDeadlineAndNoOtherWithIt)
{
    ASSERT_TRUE (channel.startListening (socket));

    LocalSocketClient first (socket);
    ASSERT_TRUE (first.isConnected());
    // Spaces the two deadlines; were both taken at once the test would only be weaker.
    std::this_thread::sleep_for (std::chrono::seconds (2));
    LocalSocketClient second (socket);
    ASSERT_TRUE (second.isConnected());

    // awaitAnswer gives -1 once the connection is closed without an answer, and -2 while it is
    // open with nothing to read.
    EXPECT_EQ (first.awaitAnswer (SecondLaunchChannel::requestDeadlineMs + kalvo::test::conditionWaitMs), -1);
    // A wait of 0 asks for the state at this moment, while the second client should still have
    // about two seconds left.
    EXPECT_EQ (second.awaitAnswer (0), -2) << "closed with the first";
    EXPECT_EQ (second.awaitAnswer (SecondLaunchChannel::requestDeadlineMs + kalvo::test::conditionWaitMs), -1);
    EXPECT_EQ (SecondLaunchChannel::sendToRunningInstance (socket, request ({ "song.klv" })), Delivery::taken);
}

TEST_F (SecondLaunchChannelTest, ARequestTooLongIsRefusedAndTheInstanceIsTold)
{
    ASSERT_TRUE (channel.startListening (socket));

    // The name alone has as many bytes as a whole request may have, so the encoded request is
    // certain to be longer.
    std::string tooLongName (SecondLaunchChannel::maxRequestBytes, 'a');
    tooLongName.append (".klv");
    const auto tooLong = request ({ tooLongName });
    EXPECT_EQ (SecondLaunchChannel::sendToRunningInstance (socket, tooLong), Delivery::refusedTooLong);

    // A client that writes on regardless is cut off at the limit, unanswered; the instance hears of it too.
    LocalSocketClient flood (socket);
    ASSERT_TRUE (flood.isConnected());
    // Offers up to 20 * 8192 = 163840 bytes and stops early once a send fails, as it does after
    // the channel has closed the connection.
    for (int i = 0; i < 20 && flood.send (std::string (8192, 'z')); ++i)
    {
    }
    EXPECT_EQ (flood.awaitAnswer (kalvo::test::conditionWaitMs), -1);

    ASSERT_TRUE (kalvo::test::waitUntil ([&] { return received.count() == 2; }, kalvo::test::conditionWaitMs));
    // The instance learns the full encoded size of the refused request, but none of its arguments.
    // For the flood below only a lower bound can be checked, since it was cut off before its end.
    EXPECT_EQ (received.requests[0].refusedBytes, SecondLaunchChannel::encode (tooLong).size());
    EXPECT_TRUE (received.requests[0].arguments.empty());
    EXPECT_GT (received.requests[1].refusedBytes, SecondLaunchChannel::maxRequestBytes);
}

TEST_F (SecondLaunchChannelTest, AMessageThatIsNoRequestIsLeftUnanswered)
{
    ASSERT_TRUE (channel.startListening (socket));

    // The second message contains NULs, so its length of 26 is given; without it the string would
    // end at the first NUL. It is formed like a request, but its working directory "songs" is not
    // absolute.
    for (const auto& message :
         { std::string ("\"/home/me/song.klv\""), std::string ("kalvo-launch-1\0open\0songs\0", 26), std::string() })
    {
        LocalSocketClient client (socket);
        ASSERT_TRUE (client.isConnected());
        client.send (message);
        client.finishSending();
        EXPECT_EQ (client.awaitAnswer (kalvo::test::conditionWaitMs), -1) << message;
    }

    EXPECT_EQ (received.count(), 0u);
}

TEST (SecondLaunchChannel, RequestsReadBackAsTheyWereAndNothingElseReadsAsOne)
{
    // The empty last argument must come back as an argument, and a request without any must come
    // back with none.
    for (const auto& r : { request ({ "a.klv", "caf\xe9.klv", "" }), request ({}) })
    {
        const auto back = SecondLaunchChannel::decode (SecondLaunchChannel::encode (r));
        ASSERT_TRUE (back.has_value());
        EXPECT_EQ (back->workingDirectory, r.workingDirectory);
        EXPECT_EQ (back->arguments, r.arguments);
    }

    // A notice of a refused request uses the same encoding but carries a byte count instead of a
    // directory and arguments.
    Request notice;
    notice.refusedBytes = 70000;
    EXPECT_EQ (SecondLaunchChannel::decode (SecondLaunchChannel::encode (notice))->refusedBytes, 70000u);

    using namespace std::string_literals;
    // The s suffix keeps the NULs inside the literals. In turn: nothing at all, a last argument
    // without its closing NUL, another version, a relative directory, an unknown verb, a count
    // that is no number, and no directory.
    for (const auto& message : { ""s, "kalvo-launch-1\0open\0/home\0a.klv"s, "kalvo-launch-2\0open\0/home\0"s,
                                 "kalvo-launch-1\0open\0home\0"s, "kalvo-launch-1\0close\0/home\0"s,
                                 "kalvo-launch-1\0too-long\0x\0"s, "kalvo-launch-1\0open\0"s })
        EXPECT_FALSE (SecondLaunchChannel::decode (message).has_value()) << message;
}

TEST (SecondLaunchChannel, ASocketThatTakesConnectionsButNeverAnswersIsNoFreeSocket)
{
    juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto socket = folder.getFile().getChildFile ("instance.sock");

    // Listening, as a stopped or hung instance would, but never accepting.
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = socket.getFullPathName().toStdString();
    // The copy includes the closing NUL; path and NUL together must fit sun_path, which holds 108
    // bytes on Linux.
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    // The kernel completes connections into this backlog without an accept, so the sender gets
    // through and then waits its 200 ms in vain. That must differ from noListener, which would let
    // a second instance take over the socket.
    ASSERT_EQ (::listen (fd, 4), 0);

    EXPECT_EQ (SecondLaunchChannel::sendToRunningInstance (socket, request ({ "song.klv" }), 200), Delivery::noAnswer);

    ::close (fd);
    // Closing the descriptor leaves the socket file behind, but connecting to it is now refused.
    EXPECT_EQ (SecondLaunchChannel::sendToRunningInstance (socket, request ({ "song.klv" }), 200),
               Delivery::noListener);
    folder.getFile().deleteRecursively();
}
