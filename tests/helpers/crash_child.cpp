// Started by the crash-handler tests: installs the crash handler and then
// crashes for real, as the test asks.
//   kalvo_crash_child segv [project file]   one thread writes through a null pointer
//   kalvo_crash_child two-threads           two threads crash at the same moment
//   kalvo_crash_child abort                 calls std::abort, as a failed check does
//   kalvo_crash_child raise <signal>        raises that signal number
//   kalvo_crash_child install               installs and exits normally
#include "platform/CrashHandler.h"
#include "base/Logger.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <thread>

namespace
{
std::atomic<bool> go { false };

// A real fault is the point here, so the sanitized build must not stop it first.
[[gnu::noinline, gnu::no_sanitize ("undefined")]] void writeThroughNull()
{
    // Read through a volatile so the compiler cannot see the null pointer.
    volatile std::uintptr_t address = 0;
    *reinterpret_cast<volatile int*> (address) = 1;
}
}

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;

    kalvo::CrashHandler::install();
    const char* mode = argv[1];

    if (std::strcmp (mode, "install") == 0)
    {
        kalvo::Logger::instance().flush();
        return 0;
    }

    if (std::strcmp (mode, "segv") == 0)
    {
        if (argc > 2)
            kalvo::CrashHandler::setCurrentProject (juce::File (argv[2]));
        writeThroughNull();
    }

    if (std::strcmp (mode, "abort") == 0)
        std::abort();

    if (std::strcmp (mode, "raise") == 0 && argc > 2)
        std::raise (std::atoi (argv[2]));

    if (std::strcmp (mode, "two-threads") == 0)
    {
        std::thread a (
            []
            {
                while (! go)
                {
                }
                writeThroughNull();
            });
        std::thread b (
            []
            {
                while (! go)
                {
                }
                writeThroughNull();
            });
        go = true;
        a.join();
        b.join();
    }

    return 2;
}
