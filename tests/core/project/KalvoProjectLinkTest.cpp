#include "support/ProjectTestHelpers.h"

#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

constexpr const char* namespaceVariable = "KALVO_LINK_IN_NAMESPACE";

bool insideLinkNamespace() { return test::isInsidePrivateNetwork (namespaceVariable); }

struct CountingLinkListener : public KalvoProject::LinkListener
{
    void linkStateChanged() override { ++changes; }
    int changes = 0;
};

// Runs only inside the private network namespace that the test below creates:
// Link's multicast never leaves the machine.
TEST (KalvoProjectLinkPeers, AgreeOnTempoAndStartStop)
{
    if (! insideLinkNamespace())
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

    ASSERT_TRUE (test::pumpUntil ([&] { return a.getLinkPeerCount() == 1 && b.getLinkPeerCount() == 1; }))
        << "peers: " << a.getLinkPeerCount() << ", " << b.getLinkPeerCount();
    // The mode change and the new peer; the listener hears of the peer a moment after Link counts it.
    EXPECT_TRUE (test::pumpUntil ([&] { return listener.changes >= 2; })) << listener.changes;

    a.setTempo (133.0);
    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (b.getTempo() - 133.0) < 0.01; })) << b.getTempo();
    EXPECT_NEAR (b.getClock().getBpm(), 133.0, 0.01);
    EXPECT_NEAR (a.getTempo(), 133.0, 0.01);

    // With start/stop sync, play only asks Link; both follow the session.
    a.play();
    EXPECT_TRUE (test::pumpUntil ([&] { return a.isPlaying() && b.isPlaying(); }));

    b.stop();
    EXPECT_TRUE (test::pumpUntil ([&] { return ! a.isPlaying() && ! b.isPlaying(); }));

    b.removeLinkListener (&listener);
    a.setLinkMode (0);
    b.setLinkMode (0);
    EXPECT_EQ (a.getLinkPeerCount(), 0u);
}

TEST (KalvoProjectLink, TwoPeersInAPrivateNetwork)
{
    if (insideLinkNamespace())
        GTEST_SKIP();

    // Loopback up, with a route for Link's multicast.
    const juce::String network = "ip route add 224.0.0.0/4 dev lo";
    const auto run = test::runSelfInPrivateNetwork ("KalvoProjectLinkPeers.*", namespaceVariable, network);

    // Only a machine that cannot make a private network namespace skips; where
    // one can be made, the network set-up inside it must work too.
    if (! run.permitted)
        GTEST_SKIP() << "unshare --net is not permitted here: the Link test needs a private network namespace";

    ASSERT_TRUE (run.networkReady) << "a private network namespace can be made, but '" << network
                                   << "' failed inside it (is iproute2 installed?)";
    EXPECT_TRUE (run.passed) << run.output;
    EXPECT_TRUE (run.output.contains ("[  PASSED  ] 1 test")) << run.output;
}

} // namespace
} // namespace kalvo
