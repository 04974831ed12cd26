#pragma once

#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo::test
{

inline int findFreeUdpPort()
{
    juce::DatagramSocket probe;
    return probe.bindToPort (0, "127.0.0.1") ? probe.getBoundPort() : -1;
}

/** Whether /proc/net/udp lists a socket on that local address (hex, as the kernel writes it) and port. */
inline bool isBound (const char* hexAddress, int port)
{
    const auto wanted =
        juce::String (hexAddress) + ":" + juce::String::toHexString (port).toUpperCase().paddedLeft ('0', 4);
    return juce::File ("/proc/net/udp").loadFileAsString().contains (" " + wanted + " ");
}

/** liblo's oscdump on a port, its lines written to a file as they arrive. */
class OscDump
{
public:
    struct Line
    {
        double arrivalSeconds = 0.0; // NTP time of arrival
        juce::String message; // address, type tags and arguments
    };

    explicit OscDump (int p) : port (p)
    {
        output.deleteFile();
        started = process.start (juce::StringArray {
            "sh", "-c", "exec oscdump -L " + juce::String (port) + " > '" + output.getFullPathName() + "'" });
        started = started && test::waitUntil ([this] { return isBound ("00000000", port); }, test::conditionWaitMs);
    }

    ~OscDump()
    {
        process.kill();
        output.deleteFile();
    }

    std::vector<Line> lines() const
    {
        std::vector<Line> result;
        juce::StringArray text;
        text.addLines (output.loadFileAsString());

        for (const auto& l : text)
        {
            if (l.isEmpty())
                continue;

            const auto stamp = l.upToFirstOccurrenceOf (" ", false, false);
            const auto seconds = (double) stamp.upToFirstOccurrenceOf (".", false, false).getHexValue64();
            const auto fraction =
                (double) (juce::uint32) stamp.fromFirstOccurrenceOf (".", false, false).getHexValue64();
            result.push_back ({ seconds + fraction / 4294967296.0, l.fromFirstOccurrenceOf (" ", false, false) });
        }

        return result;
    }

    const int port;
    bool started = false;

private:
    juce::ChildProcess process;
    juce::File output = juce::File::createTempFile ("oscdump.txt");
};

/** Runs this binary's tests that match the filter again inside a private
    network namespace and expects that many of them to pass; skips only where
    no such namespace can be made. */
inline void runOscPeersInPrivateNetwork (const juce::String& filter, const char* variable, int expectedPassed)
{
    const auto run = runSelfInPrivateNetwork (filter, variable);

    if (! run.permitted)
        GTEST_SKIP() << "unshare --net is not permitted here: the OSC peer tests need a private network namespace";

    ASSERT_TRUE (run.networkReady) << "the loopback of a private network namespace did not come up";
    EXPECT_TRUE (run.passed) << run.output;
    const auto passed = expectedPassed == 1 ? juce::String ("1 test") : juce::String (expectedPassed) + " tests";
    EXPECT_TRUE (run.output.contains ("[  PASSED  ] " + passed)) << run.output;
}

} // namespace kalvo::test
