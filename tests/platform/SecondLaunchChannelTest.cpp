#include "platform/SecondLaunchChannel.h"
#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sys/stat.h>

using kalvo::SecondLaunchChannel;

namespace
{
struct Received
{
    std::mutex lock;
    juce::StringArray lines;

    SecondLaunchChannel::CommandLineCallback callback()
    {
        return [this] (const juce::String& line)
        {
            std::lock_guard<std::mutex> l (lock);
            lines.add (line);
        };
    }

    int count()
    {
        std::lock_guard<std::mutex> l (lock);
        return lines.size();
    }
};
}

TEST (SecondLaunchChannel, RunningInstanceReceivesEachCommandLine)
{
    juce::TemporaryFile folder;
    const auto socket = folder.getFile().getChildFile ("instance.sock");
    Received received;
    SecondLaunchChannel channel (received.callback());
    ASSERT_TRUE (channel.startListening (socket));

    struct stat info
    {
    };
    ASSERT_EQ (::stat (socket.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    for (const juce::String& line : { juce::String ("\"/home/me/My Song.klv\""), juce::String() })
        EXPECT_TRUE (SecondLaunchChannel::sendToRunningInstance (socket, line));

    ASSERT_TRUE (kalvo::test::waitUntil ([&] { return received.count() == 2; }, kalvo::test::conditionWaitMs));
    EXPECT_EQ (received.lines[0], "\"/home/me/My Song.klv\"");
    EXPECT_EQ (received.lines[1], "");

    channel.stopListening();
    EXPECT_FALSE (socket.exists());
    EXPECT_FALSE (SecondLaunchChannel::sendToRunningInstance (socket, "late"));
    folder.getFile().deleteRecursively();
}

TEST (SecondLaunchChannel, StaleSocketOfACrashedInstanceIsReplaced)
{
    juce::TemporaryFile folder;
    const auto socket = folder.getFile().getChildFile ("instance.sock");
    folder.getFile().createDirectory();
    socket.replaceWithText ("left over");

    EXPECT_FALSE (SecondLaunchChannel::sendToRunningInstance (socket, "x"));

    Received received;
    SecondLaunchChannel channel (received.callback());
    ASSERT_TRUE (channel.startListening (socket));
    EXPECT_TRUE (SecondLaunchChannel::sendToRunningInstance (socket, "again"));
    EXPECT_TRUE (kalvo::test::waitUntil ([&] { return received.count() == 1; }, kalvo::test::conditionWaitMs));
    channel.stopListening();
    folder.getFile().deleteRecursively();
}
