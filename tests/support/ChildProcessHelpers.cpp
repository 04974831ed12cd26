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
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (20);
    }
}

bool returnsWithin (int timeoutMs, std::function<void()> work)
{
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

PrivateNetworkRun runSelfInPrivateNetwork (const juce::String& gtestFilter, const char* variable,
                                           const juce::String& networkSetUp, int timeoutMs)
{
    PrivateNetworkRun run;
    const auto network = "ip link set lo up" + (networkSetUp.isNotEmpty() ? " && " + networkSetUp : juce::String());

    const auto runs = [] (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        return process.start (command) && process.waitForProcessToFinish (childProcessWaitMs)
               && process.getExitCode() == 0;
    };

    run.permitted = runs ({ "unshare", "--net", "--map-root-user", "true" });
    run.networkReady = run.permitted && runs ({ "unshare", "--net", "--map-root-user", "sh", "-c", network });

    if (! run.networkReady)
        return run;

    const ScopedEnvironmentVariable inside (variable, "1");
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto command = network + " && exec \"$0\" --gtest_filter=" + gtestFilter;

    juce::ChildProcess child;

    if (! child.start (juce::StringArray { "unshare", "--net", "--map-root-user", "sh", "-c", command, self }))
        return run;

    run.output = child.readAllProcessOutput();
    run.passed = child.waitForProcessToFinish (timeoutMs) && child.getExitCode() == 0;
    return run;
}

} // namespace kalvo::test
