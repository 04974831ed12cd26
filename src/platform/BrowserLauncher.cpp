/*
 * Runs opener programs as detached children and polls them from one timer shared by the launches.
 * open() starts the first opener that will start and queues a Launch; timerCallback() then reaps
 * children without blocking, moves on to the next opener after a failure and delivers results one
 * tick after they are decided. A launch stays listed until its result was given and its child was
 * reaped, and the timer runs while launches remain.
 */
#include "platform/BrowserLauncher.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kalvo
{

namespace
{
constexpr int pollIntervalMs = 50;

/** Starts the program with its output and input on /dev/null, in a session of
    its own and with default signal handling; 0 when it could not be started. */
pid_t spawnDetached (const juce::StringArray& arguments)
{
    // The pointers lead into the strings of the arguments array, which has to outlive the spawn
    // call below.
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.toRawUTF8()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawnattr_init (&attributes);

    for (const auto fd : { 0, 1, 2 })
        posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

    // The application blocks or catches signals its browser must not inherit.
    sigset_t none, defaults;
    sigemptyset (&none);
    sigemptyset (&defaults);
    for (const auto s : { SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT })
        sigaddset (&defaults, s);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    // The mask and the default set take effect only with these flags. The new session detaches the
    // child from the terminal, so a Ctrl+C there does not reach it.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const auto failed = posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return failed ? 0 : pid;
}
} // namespace

struct BrowserLauncher::Launch
{
    juce::String address;
    Result done;
    size_t nextOpener = 0;
    pid_t pid = 0;
    juce::uint32 startedMs = 0;
    bool reported = false;
    std::optional<bool> pendingResult; // given on the next tick
};

std::vector<BrowserLauncher::Opener> BrowserLauncher::defaultOpeners()
{
    return { { "xdg-open" }, { "sensible-browser" }, { "x-www-browser" },
             { "firefox" },  { "chromium" },         { "google-chrome" } };
}

BrowserLauncher::BrowserLauncher (std::vector<Opener> o, int settle) : openers (std::move (o)), settleMs (settle) {}

BrowserLauncher::~BrowserLauncher() { stopTimer(); }

void BrowserLauncher::open (const juce::String& address, Result done)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto launch = std::make_unique<Launch>();
    launch->address = address;
    launch->done = std::move (done);

    if (! startNextOpener (*launch))
        launch->pendingResult = false;

    launches.push_back (std::move (launch));
    startTimer (pollIntervalMs);
}

bool BrowserLauncher::startNextOpener (Launch& launch)
{
    while (launch.nextOpener < openers.size())
    {
        // Taken as a copy, so the appended address does not end up in the shared list. The index
        // moves on before the start is tried, so a failed opener is not tried twice for this
        // launch.
        auto arguments = openers[launch.nextOpener++];
        if (arguments.isEmpty())
            continue;

        arguments.add (launch.address);

        if (const auto pid = spawnDetached (arguments); pid > 0)
        {
            launch.pid = pid;
            // Set again for each opener, so a later one gets the full settle time too.
            launch.startedMs = juce::Time::getMillisecondCounter();
            return true;
        }
    }

    launch.pid = 0;
    return false;
}

int BrowserLauncher::getNumUnreapedChildren() const noexcept
{
    return (int) std::count_if (launches.begin(), launches.end(), [] (const auto& l) { return l->pid > 0; });
}

void BrowserLauncher::timerCallback()
{
    // Results are given after the pass: a callback may open another address.
    std::vector<std::pair<Result, bool>> results;

    for (auto& launch : launches)
    {
        if (launch->pendingResult.has_value())
        {
            if (! launch->reported)
                results.emplace_back (std::move (launch->done), *launch->pendingResult);
            launch->reported = true;
            launch->pendingResult.reset();
        }

        if (launch->pid <= 0)
            continue;

        int status = 0;
        const auto reaped = waitpid (launch->pid, &status, WNOHANG);

        if (reaped == 0)
        {
            // Unsigned subtraction stays right when the millisecond counter wraps around.
            const auto elapsed = juce::Time::getMillisecondCounter() - launch->startedMs;
            // The pid is kept after the result is given, so the child is still polled and its
            // later exit reaped.
            if (! launch->reported && elapsed >= (juce::uint32) settleMs)
                launch->pendingResult = true;
            continue;
        }

        // Reaped, or gone without a status to read (taken as a failure).
        const auto succeeded = reaped == launch->pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
        launch->pid = 0;

        // A browser closed after it was reported as opened must not lead to another opener being
        // started, whatever its status.
        if (launch->reported)
            continue;

        if (succeeded)
            launch->pendingResult = true;
        else if (! startNextOpener (*launch))
            launch->pendingResult = false;
    }

    launches.erase (
        std::remove_if (launches.begin(), launches.end(), [] (const auto& l) { return l->reported && l->pid <= 0; }),
        launches.end());

    // Stopped before the callbacks, so that an open() made by one of them starts the timer again
    // and leaves it running.
    if (launches.empty())
        stopTimer();

    for (auto& [done, opened] : results)
        if (done)
            done (opened);
}

} // namespace kalvo
