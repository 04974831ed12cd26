/*
 * Helps tests wait for other threads and processes, read logs, and run themselves again in a
 * private part of the system. Such a run starts the test executable under unshare, first trying a
 * trivial command, then the set-up, and only then the filtered tests. A caller can thus tell a
 * machine that forbids namespaces from a failing test. An environment variable tells the child
 * that it is the inner run.
 */
#include "support/ChildProcessHelpers.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace kalvo::test
{

ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* n, const juce::String& value) : name (n)
{
    if (const char* old = std::getenv (n))
    {
        // Tells a variable set to an empty string from one not set at all, which the destructor
        // has to remove.
        hadValue = true;
        previous = old;
    }
    ::setenv (n, value.toRawUTF8(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (hadValue)
        ::setenv (name.toRawUTF8(), previous.toRawUTF8(), 1);
    else
        ::unsetenv (name.toRawUTF8());
}

bool waitUntil (std::function<bool()> condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        // Tested before the clock, so the condition gets one try even with a timeout of 0, and
        // another after the last sleep.
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (20);
    }
}

bool returnsWithin (int timeoutMs, std::function<void()> work)
{
    // Owned by both threads, because this function may return while the detached one still runs
    // and has yet to store its result.
    auto done = std::make_shared<std::atomic<bool>> (false);
    std::thread (
        [work = std::move (work), done]
        {
            work();
            done->store (true);
        })
        .detach();
    return waitUntil ([done] { return done->load(); }, timeoutMs);
}

juce::String readLogs (const juce::File& folder)
{
    juce::String text;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "kalvo_*.log"))
        text << f.loadFileAsString();
    return text;
}

bool haveDisplay()
{
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    return display.isNotEmpty() && display != noDisplayName;
}

juce::File getBinary (const juce::String& name) { return juce::File (KALVO_TEST_BIN_DIR).getChildFile (name); }

bool isInsidePrivateNetwork (const char* variable)
{
    return juce::SystemStats::getEnvironmentVariable (variable, {}).isNotEmpty();
}

PrivateNamespaceRun runSelfInNamespaces (const juce::StringArray& unshareFlags, const juce::String& setUp,
                                         const juce::String& gtestFilter, const char* variable,
                                         const juce::String& value, int timeoutMs)
{
    PrivateNamespaceRun run;
    juce::StringArray unshare { "unshare" };
    unshare.addArray (unshareFlags);
    unshare.add ("--map-root-user");

    // Each call makes new namespaces that go away with the command, so the set-up tried here has
    // to run again together with the tests.
    const auto runs = [&unshare] (const juce::StringArray& command)
    {
        auto full = unshare;
        full.addArray (command);
        juce::ChildProcess process;
        return process.start (full) && process.waitForProcessToFinish (childProcessWaitMs)
               && process.getExitCode() == 0;
    };

    run.permitted = runs ({ "true" });
    run.ready = run.permitted && (setUp.isEmpty() || runs ({ "sh", "-c", setUp }));

    if (! run.ready)
        return run;

    // The child inherits the environment, so this must be set before it starts; it is restored on
    // return.
    const ScopedEnvironmentVariable inside (variable, value);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // sh takes the argument after the script as $0, so the executable's path needs no quoting of
    // its own. exec puts the tests in the shell's place, and their exit code becomes the child's.
    const auto command =
        (setUp.isNotEmpty() ? setUp + " && " : juce::String()) + "exec \"$0\" --gtest_filter=" + gtestFilter;

    auto full = unshare;
    full.addArray ({ "sh", "-c", command, self });
    juce::ChildProcess child;

    if (! child.start (full))
        return run;

    // Read before waiting, since a child with a full output pipe and no reader would block and not
    // end.
    run.output = child.readAllProcessOutput();
    run.passed = child.waitForProcessToFinish (timeoutMs) && child.getExitCode() == 0;
    return run;
}

PrivateNetworkRun runSelfInPrivateNetwork (const juce::String& gtestFilter, const char* variable,
                                           const juce::String& networkSetUp, int timeoutMs)
{
    // A new network namespace starts with its loopback down.
    const auto network = "ip link set lo up" + (networkSetUp.isNotEmpty() ? " && " + networkSetUp : juce::String());
    const auto inside = runSelfInNamespaces ({ "--net" }, network, gtestFilter, variable, "1", timeoutMs);

    PrivateNetworkRun run;
    run.permitted = inside.permitted;
    run.networkReady = inside.ready;
    run.passed = inside.passed;
    run.output = inside.output;
    return run;
}

PrivateNamespaceRun runSelfWithASmallDisk (const juce::String& gtestFilter, const char* variable, int sizeKiB,
                                           int timeoutMs)
{
    const auto folder = juce::File::createTempFile ("kalvo_small_disk");
    folder.createDirectory();
    const auto mount =
        "mount -t tmpfs -o size=" + juce::String (sizeKiB) + "k kalvo_small_disk '" + folder.getFullPathName() + "'";
    // The tmpfs is mounted only inside the child's namespace, so out here the folder stays an
    // ordinary one that can be deleted afterwards.
    auto run = runSelfInNamespaces ({ "--mount" }, mount, gtestFilter, variable, folder.getFullPathName(), timeoutMs);
    folder.deleteRecursively();
    return run;
}

} // namespace kalvo::test
