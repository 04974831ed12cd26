#pragma once

#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

namespace kalvo::test
{

/** Set inside the private network namespace that runInPrivateNetwork makes. */
inline constexpr const char* privateNetworkVariable = "KALVO_LINK_IN_NAMESPACE";

inline bool insidePrivateNetwork() { return isInsidePrivateNetwork (privateNetworkVariable); }

/** Runs this test binary's tests that match the filter again inside a private
    network namespace (loopback up, with a route for Link's multicast), so that
    Link's packets never leave the machine; each test expects exactly one to
    pass. Skips only where no such namespace can be made. */
inline void runInPrivateNetwork (const juce::String& filter)
{
    const juce::String network = "ip route add 224.0.0.0/4 dev lo";
    const auto run = runSelfInPrivateNetwork (filter, privateNetworkVariable, network, 30000);

    // Only a machine that cannot make a private network namespace skips; where
    // one can be made, the network set-up inside it must work too.
    if (! run.permitted)
        GTEST_SKIP() << "unshare --net is not permitted here: Link tests need a private network namespace";

    ASSERT_TRUE (run.networkReady) << "a private network namespace can be made, but '" << network
                                   << "' failed inside it (is iproute2 installed?)";
    EXPECT_TRUE (run.passed) << run.output;
    EXPECT_TRUE (run.output.contains ("[  PASSED  ] 1 test")) << run.output;
}

} // namespace kalvo::test
