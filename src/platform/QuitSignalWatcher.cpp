/*
 * Carries quit signals out of the signal handler through a pipe: the handler writes one byte, and
 * the event loop callback drains the pipe and calls onQuitRequested. The pipe is shared by the
 * whole process, so only one watcher can be active at a time.
 */
#include "platform/QuitSignalWatcher.h"
#include "base/Logger.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kalvo
{

namespace
{
constexpr int quitSignals[] = { SIGTERM, SIGINT };
int signalPipe[2] { -1, -1 };

void onQuitSignal (int) noexcept
{
    // Little more than write() is allowed in a signal handler; logging or allocating could
    // deadlock. The pipe does not block, and if it is full a wake-up is already pending.
    const char byte = 1;
    [[maybe_unused]] auto ignored = ::write (signalPipe[1], &byte, 1);
}
}

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> callback) : onQuitRequested (std::move (callback))
{
    if (signalPipe[0] >= 0 || ::pipe2 (signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        KALVO_LOG_WARN ("Quit signals are not watched");
        return;
    }

    active = true;
    juce::LinuxEventLoop::registerFdCallback (signalPipe[0],
                                              [this] (int fd)
                                              {
                                                  char drained[16];
                                                  // Empties the pipe, so several signals waiting
                                                  // together cause one call.
                                                  while (::read (fd, drained, sizeof (drained)) > 0)
                                                  {
                                                  }

                                                  KALVO_LOG_INFO ("Quit requested by signal");
                                                  if (onQuitRequested != nullptr)
                                                      onQuitRequested();
                                              });

    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, once the pipe and its reader exist.
    for (auto s : quitSignals)
        ::sigaction (s, &action, nullptr);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (! active)
        return;

    // Default handling returns before the pipe closes, so the handler cannot write to a closed
    // descriptor.
    for (auto s : quitSignals)
        ::signal (s, SIG_DFL);

    juce::LinuxEventLoop::unregisterFdCallback (signalPipe[0]);
    ::close (signalPipe[0]);
    ::close (signalPipe[1]);
    // Lets a later watcher create a new pipe.
    signalPipe[0] = signalPipe[1] = -1;
}

} // namespace kalvo
