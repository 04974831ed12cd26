#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kalvo::test
{

/** Sets an environment variable for the lifetime of the object, then restores it. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const juce::String& value);
    ~ScopedEnvironmentVariable();

private:
    juce::String name, previous;
    bool hadValue = false;
};

/** How long a test waits for a child process to start, answer or end. A loaded machine running
    sanitized builds side by side can take many seconds; a passing test does not wait it out. */
constexpr int childProcessWaitMs = 120000;

/** How long a test waits for a condition that a passing run meets at once or soon (a
    message posted, a block rendered, a peer answering). A passing test never waits it out;
    a loaded machine running sanitized builds side by side can stall for seconds. */
constexpr int conditionWaitMs = 60000;

/** Polls condition every 20 ms until it holds or timeoutMs has passed. */
bool waitUntil (std::function<bool()> condition, int timeoutMs);

/** Runs work on a thread of its own and waits up to timeoutMs for it to return, so that
    a hang fails the test instead of stopping the whole run. A thread that never returns
    is left to the end of the process: work must own what it uses. */
bool returnsWithin (int timeoutMs, std::function<void()> work);

/** The text of every "kalvo_*.log" file in folder, joined. */
juce::String readLogs (const juce::File& folder);

/** Whether the test was given a display to open windows on. Without one, the test main points
    DISPLAY at no display at all, since JUCE would otherwise open ":0.0", whoever's that is. */
bool haveDisplay();

/** The DISPLAY value of a test run without a display: no X server has that name. */
constexpr const char* noDisplayName = "none";

/** The built helper or application executable of that name. */
juce::File getBinary (const juce::String& name);

/** What running the test executable again inside a private network namespace gave. */
struct PrivateNetworkRun
{
    bool permitted = false; // this machine lets an unprivileged user make one
    bool networkReady = false; // the loopback (and the extra set-up) came up inside it
    bool passed = false; // the run finished in time, exit code 0
    juce::String output;
};

/** Runs this test executable again with the gtest filter, inside a private
    network namespace whose loopback is up (then networkSetUp, when given, is
    run there too), with the environment variable set to "1", so that UDP
    peers in the run can bind any address without a packet leaving it. */
PrivateNetworkRun runSelfInPrivateNetwork (const juce::String& gtestFilter, const char* variable,
                                           const juce::String& networkSetUp = {}, int timeoutMs = childProcessWaitMs);

/** Whether this process is such a run (the variable is set). */
bool isInsidePrivateNetwork (const char* variable);

/** What running the test executable again inside private namespaces gave. */
struct PrivateNamespaceRun
{
    bool permitted = false; // this machine lets an unprivileged user make them
    bool ready = false; // the set-up commands worked inside them
    bool passed = false; // the run finished in time, exit code 0
    juce::String output;
};

/** Runs this test executable again with the gtest filter inside new namespaces
    (unshare's flags, "--map-root-user" added), after the shell commands setUp
    have run there, with the environment variable set to value. */
PrivateNamespaceRun runSelfInNamespaces (const juce::StringArray& unshareFlags, const juce::String& setUp,
                                         const juce::String& gtestFilter, const char* variable,
                                         const juce::String& value, int timeoutMs);

/** Runs the tests of the filter again where a fresh folder is a disk of only
    sizeKiB (a tmpfs in a private mount namespace); the variable holds its path.
    The test there sees the disk fill as a user's full disk would. */
PrivateNamespaceRun runSelfWithASmallDisk (const juce::String& gtestFilter, const char* variable, int sizeKiB,
                                           int timeoutMs = 120000);

} // namespace kalvo::test
