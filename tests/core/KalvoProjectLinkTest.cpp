#include "support/ProjectTestHelpers.h"

#include "support/PrivateNetwork.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

bool pumpUntil (std::function<bool()> condition, int timeoutMs)
{
    return test::waitUntil (
        [&]
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            return condition();
        },
        timeoutMs);
}

struct CountingLinkListener : public KalvoProject::LinkListener
{
    void linkStateChanged() override { ++changes; }
    int changes = 0;
};

// Runs only inside the private network namespace that the test below creates:
// Link's multicast never leaves the machine.
TEST (KalvoProjectLinkPeers, AgreeOnTempoAndStartStop)
{
    if (! test::insidePrivateNetwork())
        GTEST_SKIP() << "runs inside the network namespace of KalvoProjectLink.TwoPeersInAPrivateNetwork";

    auto engine = engine::test::makeTestEngine();
    KalvoProject a (*engine), b (*engine);
    CountingLinkListener listener;
    b.addLinkListener (&listener);

    for (auto* project : { &a, &b })
    {
        project->setLinkStartStopSync (true);
        project->setLinkMode (2); // "LinkAudio" is taken as Link
        ASSERT_EQ (project->getLinkMode(), 1);
    }

    ASSERT_TRUE (pumpUntil ([&] { return a.getLinkPeerCount() == 1 && b.getLinkPeerCount() == 1; }, 5000))
        << "peers: " << a.getLinkPeerCount() << ", " << b.getLinkPeerCount();
    EXPECT_GE (listener.changes, 2); // the mode change and the new peer

    a.setTempo (133.0);
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (b.getTempo() - 133.0) < 0.01; }, 3000)) << b.getTempo();
    EXPECT_NEAR (b.getClock().getBpm(), 133.0, 0.01);
    EXPECT_NEAR (a.getTempo(), 133.0, 0.01);

    // With start/stop sync, play only asks Link; both follow the session.
    a.play();
    EXPECT_TRUE (pumpUntil ([&] { return a.isPlaying() && b.isPlaying(); }, 3000));

    b.stop();
    EXPECT_TRUE (pumpUntil ([&] { return ! a.isPlaying() && ! b.isPlaying(); }, 3000));

    b.removeLinkListener (&listener);
    a.setLinkMode (0);
    b.setLinkMode (0);
    EXPECT_EQ (a.getLinkPeerCount(), 0u);
}

TEST (KalvoProjectLink, TwoPeersInAPrivateNetwork)
{
    if (test::insidePrivateNetwork())
        GTEST_SKIP();

    test::runInPrivateNetwork ("KalvoProjectLinkPeers.*");
}

} // namespace
} // namespace kalvo
