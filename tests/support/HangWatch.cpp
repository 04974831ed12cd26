#include "support/HangWatch.h"
#include "support/TestChildProcess.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kalvo::test
{

namespace
{
constexpr int gdbWaitMs = 60000;

// Shared with the watchdog thread, which may outlive the listener object at exit.
std::mutex nameLock;
std::string currentTest;

/** The ids of this process's children and theirs, from /proc. */
std::vector<int> descendantsOf (int root)
{
    std::vector<std::pair<int, int>> parentOf;

    if (auto* dir = ::opendir ("/proc"))
    {
        while (auto* entry = ::readdir (dir))
        {
            const int pid = std::atoi (entry->d_name);
            if (pid <= 0)
                continue;

            std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
            std::string line;
            std::getline (stat, line);
            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            const auto close = line.rfind (')');
            if (close == std::string::npos)
                continue;

            std::istringstream rest (line.substr (close + 1));
            std::string state;
            int parent = 0;
            rest >> state >> parent;
            if (state != "Z")
                parentOf.emplace_back (pid, parent);
        }
        ::closedir (dir);
    }

    std::vector<int> found { root };
    for (size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, parent] : parentOf)
            if (parent == found[i])
                found.push_back (pid);

    found.erase (found.begin());
    return found;
}
} // namespace

HangWatch* HangWatch::install (std::chrono::steady_clock::time_point processStart, std::chrono::seconds deadline)
{
    // Lets gdb, a child of this process, read its threads where ptrace is kept to ancestors.
    ::prctl (PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);

    std::thread ([when = processStart + deadline] { watch (when); }).detach();
    return new HangWatch();
}

void HangWatch::OnTestStart (const ::testing::TestInfo& info)
{
    const std::lock_guard<std::mutex> sl (nameLock);
    currentTest = std::string (info.test_suite_name()) + "." + info.name();
    lookedAtChildren = false;
}

void HangWatch::OnTestPartResult (const ::testing::TestPartResult& result)
{
    if (result.failed() && ! lookedAtChildren.exchange (true))
        markChildrenInTheDeadlock();
}

int HangWatch::markChildrenInTheDeadlock()
{
    int marked = 0;

    for (const auto child : descendantsOf ((int) ::getpid()))
    {
        const auto stacks = threadStacksOf (child);
        if (stacks.empty())
            continue;

        std::fprintf (stderr, "Threads of child process %d when the test failed:\n%s\n", child, stacks.c_str());

        if (const auto reason = deadlockIn (stacks); ! reason.empty())
        {
            mark ("its child process " + std::to_string (child) + " " + reason);
            ++marked;
        }
    }

    return marked;
}

void HangWatch::watch (std::chrono::steady_clock::time_point when)
{
    std::this_thread::sleep_until (when);

    const auto stacks = threadStacksOf ((int) ::getpid());
    std::fprintf (stderr, "The test is still running close to its time limit; its threads:\n%s\n",
                  stacks.empty() ? "(gdb could not read them)" : stacks.c_str());

    if (const auto reason = deadlockIn (stacks); ! reason.empty())
    {
        mark ("it " + reason);
        std::fflush (stderr);
        std::_Exit (1);
    }
    // Anything else may still finish in time; if it does not, its time-out stands.
}

std::string HangWatch::threadStacksOf (int processId)
{
    // Into a file, not a pipe: when the process is this one, gdb stops the thread
    // that would read the pipe, and would then wait on a full pipe for ever.
    const juce::TemporaryFile output ("kalvo-stacks");
    {
        TestChildProcess gdb;
        if (! gdb.startWritingTo (
                { "gdb", "--readnever", "-nx", "-batch", "-p", juce::String (processId), "-ex", "thread apply all bt" },
                output.getFile())
            || ! gdb.waitForExit (gdbWaitMs))
            return {}; // the destructor ends a gdb that hangs
    }

    const auto stacks = output.getFile().loadFileAsString().toStdString();
    return stacks.find ("Thread ") != std::string::npos ? stacks : std::string();
}

std::string HangWatch::deadlockIn (const std::string& stacks)
{
    return stacks.find ("jack_client_close") != std::string::npos ? "hung inside libjack's jack_client_close"
                                                                  : std::string();
}

void HangWatch::mark (const std::string& reason)
{
    const char* folder = std::getenv ("KALVO_TEST_RETRY_MARKERS");
    std::string name;
    {
        const std::lock_guard<std::mutex> sl (nameLock);
        name = currentTest;
    }

    std::fprintf (stderr, "%s: %s (a run may retry this test)\n", name.c_str(), reason.c_str());

    if (folder == nullptr || *folder == 0 || name.empty())
        return;

    std::ofstream marker (std::string (folder) + "/" + std::to_string (::getpid()) + ".txt");
    marker << name << "\n" << reason << "\n";
}

} // namespace kalvo::test
