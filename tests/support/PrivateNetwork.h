#pragma once

#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

namespace kalvo::test
{

/** Set inside the private network namespace that runInPrivateNetwork makes. */
inline constexpr const char* privateNetworkVariable = "KALVO_LINK_IN_NAMESPACE";

inline bool insidePrivateNetwork()
{
    return juce::SystemStats::getEnvironmentVariable (privateNetworkVariable, {}).isNotEmpty();
}

/** Runs this test binary's tests that match the filter again inside a private
    network namespace (loopback up, with a route for multicast), so that Link's
    packets never leave the machine; each test expects exactly one to pass.
    Skips only where no such namespace can be made. */
inline void runInPrivateNetwork (const juce::String& filter)
{
    const juce::String network = "ip link set lo up && ip route add 224.0.0.0/4 dev lo";
    const auto setUp = network + " && exec \"$0\" --gtest_filter=" + filter;

    const auto runs = [] (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        return process.start (command) && process.waitForProcessToFinish (5000) && process.getExitCode() == 0;
    };

    // Only a machine that cannot make a private network namespace skips; where
    // one can be made, the network set-up inside it must work too.
    if (! runs ({ "unshare", "--net", "--map-root-user", "true" }))
        GTEST_SKIP() << "unshare --net is not permitted here: Link tests need a private network namespace";

    ASSERT_TRUE (runs ({ "unshare", "--net", "--map-root-user", "sh", "-c", network }))
        << "a private network namespace can be made, but '" << network << "' failed inside it (is iproute2 installed?)";

    const ScopedEnvironmentVariable inside (privateNetworkVariable, "1");
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { "unshare", "--net", "--map-root-user", "sh", "-c", setUp, self }));

    const auto output = child.readAllProcessOutput();
    EXPECT_TRUE (child.waitForProcessToFinish (30000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

} // namespace kalvo::test
