#pragma once

#include "support/ChildProcessHelpers.h"

#include <gtest/gtest.h>

namespace kalvo::test
{

/** Set, inside the run that runOnASmallDisk makes, to the folder that is the small disk. */
inline constexpr const char* smallDiskVariable = "KALVO_TEST_SMALL_DISK";

/** The small disk's folder inside such a run; empty outside it. */
inline juce::String smallDiskFolder() { return juce::SystemStats::getEnvironmentVariable (smallDiskVariable, {}); }

/** Runs this binary's tests of the filter again where smallDiskFolder() is a disk
    of only sizeKiB; each test expects exactly one to pass. Skips only where no
    private mount namespace can be made. */
inline void runOnASmallDisk (const juce::String& filter, int sizeKiB)
{
    // The run needs no audio server: one it cannot find is refused at once,
    // where a loaded server can keep a client waiting as it closes.
    const ScopedEnvironmentVariable noServer (
        "JACK_DEFAULT_SERVER", "kalvo-none-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    const ScopedEnvironmentVariable noStart ("JACK_NO_START_SERVER", "1");
    const auto run = runSelfWithASmallDisk (filter, smallDiskVariable, sizeKiB);

    if (! run.permitted)
        GTEST_SKIP() << "unshare --mount is not permitted here: the full disk needs a private mount namespace";

    ASSERT_TRUE (run.ready) << "a private mount namespace can be made, but no tmpfs could be mounted in it";
    EXPECT_TRUE (run.passed) << run.output;
    EXPECT_TRUE (run.output.contains ("[  PASSED  ] 1 test")) << run.output;
}

} // namespace kalvo::test
