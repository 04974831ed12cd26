#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

namespace kalvo::test
{

/** Tells scripts/test.sh which failures it may run again: only a test found
    inside libjack's jack_client_close, the one deadlock a run retries (libjack
    can deadlock closing the client JUCE's device scan has just opened, out of
    Kalvo's reach). Every other failure stands.

    Two ways a test meets it: the test process itself hangs there (a watchdog
    looks at its threads shortly before ctest would end it), or a child process
    the test started hangs there while the test fails waiting for it (its
    threads are looked at on the test's first failure). Threads are read with
    gdb; where gdb is missing or may not attach, nothing is marked. The stacks
    go to standard error either way.

    The marker is a file in the folder KALVO_TEST_RETRY_MARKERS names: the test's
    name on its first line, the reason on the second. Without the variable
    nothing is written. */
class HangWatch : public ::testing::EmptyTestEventListener
{
public:
    /** Starts the watchdog thread, which looks at this process deadline after
        processStart. Call once, from main. */
    static HangWatch* install (std::chrono::steady_clock::time_point processStart, std::chrono::seconds deadline);

    void OnTestStart (const ::testing::TestInfo&) override;
    void OnTestPartResult (const ::testing::TestPartResult&) override;

    /** Looks at the threads of every process this one started (and theirs), and marks
        the running test for each found in the deadlock; how many were. */
    static int markChildrenInTheDeadlock();

    /** The threads of the process, as gdb prints them; empty when gdb could not attach. */
    static std::string threadStacksOf (int processId);

    /** Where a stack shows the deadlock: the reason to write in the marker, or empty. */
    static std::string deadlockIn (const std::string& stacks);

private:
    HangWatch() = default;
    static void watch (std::chrono::steady_clock::time_point when);
    static void mark (const std::string& reason);

    std::atomic<bool> lookedAtChildren { false };
};

} // namespace kalvo::test
