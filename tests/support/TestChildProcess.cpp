/*
 * Launches a child with posix_spawnp, gathers its output through a pipe and learns from waitpid
 * how it ended. The two start functions only choose where the output goes and leave the launch to
 * spawn(). Reading goes through readSome(), and signal(), isRunning() and waitForExit() first ask
 * reap() whether the child has ended. The process id stays set after that, so one object starts at
 * most one child. Output drained while waiting is kept, so a later readUntil() still finds it.
 */
#include "support/TestChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kalvo::test
{

namespace
{
// An empty file means that unread standard error is discarded. The counter is not reset for a new
// folder, so its numbers do not repeat within the process.
juce::File standardErrorFolder;
int standardErrorFiles = 0;
}

TestChildProcess::StandardErrorFiles::StandardErrorFiles (const juce::File& f) : folder (f)
{
    folder.createDirectory();
    standardErrorFolder = folder;
}

// Goes back to discarding, not to a folder set earlier, so only one instance should live at a
// time. The files stay on disk.
TestChildProcess::StandardErrorFiles::~StandardErrorFiles() { standardErrorFolder = juce::File(); }

juce::String TestChildProcess::StandardErrorFiles::describe() const
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.txt");
    files.sort();
    juce::String text;
    for (const auto& file : files)
        text << "--- standard error of " << file.getFileNameWithoutExtension() << ":\n"
             << file.loadFileAsString() << "\n";
    return text;
}

// The number keeps children of the same program apart: the first sox writes to 1_sox.txt, the next
// to 2_sox.txt.
void TestChildProcess::routeUnreadStandardError (posix_spawn_file_actions_t& actions, const juce::String& program)
{
    if (standardErrorFolder == juce::File())
    {
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        return;
    }

    // posix_spawn copies the path when the action is added.
    const auto name = juce::String (++standardErrorFiles) + "_" + juce::File::createLegalFileName (program) + ".txt";
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO,
                                      standardErrorFolder.getChildFile (name).getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

TestChildProcess::~TestChildProcess()
{
    if (pid > 0 && ! reaped)
    {
        ::kill (pid, SIGKILL);
        // SIGKILL cannot be caught, so the blocking wait ends; without the wait the child would
        // stay behind as a zombie.
        reap (true);
    }

    if (readFd >= 0)
        ::close (readFd);
}

bool TestChildProcess::start (const juce::StringArray& command, Output wanted)
{
    // A failed launch leaves pid at 0, so the same object may try again.
    if (pid > 0 || command.isEmpty())
        return false;

    int pipeFds[2] = { -1, -1 };
    const auto program = juce::File::createFileWithoutCheckingPath (command[0]).getFileName();

    // Close-on-exec keeps both pipe ends out of other children; a stray copy of the write end
    // would hold off the end of the output. The descriptors made by dup2 do not carry the flag, so
    // the child keeps those.
    if (wanted != Output::none && ::pipe2 (pipeFds, O_CLOEXEC) != 0)
        return false;

    const auto started = spawn (command,
                                [&] (posix_spawn_file_actions_t& actions)
                                {
                                    const auto route = [&] (int fd, bool toPipe)
                                    {
                                        if (toPipe)
                                            posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], fd);
                                        else if (fd == STDERR_FILENO)
                                            routeUnreadStandardError (actions, program);
                                        else
                                            posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", O_WRONLY, 0);
                                    };

                                    // With both wanted, the two streams share one pipe and their
                                    // text arrives mixed.
                                    route (STDOUT_FILENO, wanted == Output::standardOutput || wanted == Output::both);
                                    route (STDERR_FILENO, wanted == Output::standardError || wanted == Output::both);
                                });

    // While this process held the write end, a read would never report the end of the output.
    if (pipeFds[1] >= 0)
        ::close (pipeFds[1]);

    if (! started)
    {
        if (pipeFds[0] >= 0)
            ::close (pipeFds[0]);
        return false;
    }

    // Still -1 when no output was wanted, which makes readSome() return false at once.
    readFd = pipeFds[0];
    return true;
}

bool TestChildProcess::startWritingTo (const juce::StringArray& command, const juce::File& outputFile)
{
    if (pid > 0 || command.isEmpty())
        return false;

    const auto path = outputFile.getFullPathName().toStdString();
    const auto program = juce::File::createFileWithoutCheckingPath (command[0]).getFileName();
    // No pipe is made here, so getOutput() stays empty and the test reads the file itself.
    return spawn (command,
                  [&] (posix_spawn_file_actions_t& actions)
                  {
                      posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, path.c_str(),
                                                        O_WRONLY | O_CREAT | O_TRUNC, 0600);
                      routeUnreadStandardError (actions, program);
                  });
}

bool TestChildProcess::spawn (const juce::StringArray& command,
                              const std::function<void (posix_spawn_file_actions_t&)>& routeOutput)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    routeOutput (actions);

    std::vector<std::string> args;
    for (const auto& a : command)
        args.push_back (a.toStdString());

    // Filled only once args is complete: these pointers lead into its strings, which move when the
    // vector grows.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // An ignored signal stays ignored across exec. If the test ignores SIGPIPE, the child would
    // otherwise see a write error after closeOutput() instead of being ended by the signal.
    sigset_t defaults;
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    // Returns the error number rather than reporting it through errno, hence the copy below.
    const auto result = ::posix_spawnp (&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    if (result != 0)
    {
        errno = result; // for the caller's message
        return false;
    }

    pid = child;
    return true;
}

void TestChildProcess::closeOutput()
{
    if (readFd >= 0)
        ::close (readFd);
    // Stops further reads, and keeps the destructor from closing a descriptor number that may by
    // then be in use elsewhere.
    readFd = -1;
}

bool TestChildProcess::signal (int signalNumber)
{
    // Once reaped, the id may already belong to another process.
    return pid > 0 && ! reap (false) && ::kill (pid, signalNumber) == 0;
}

bool TestChildProcess::catchesSignal (int signalNumber)
{
    if (pid <= 0 || reap (false))
        return false;

    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    const auto caught =
        status.fromFirstOccurrenceOf ("SigCgt:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    // A hexadecimal mask in which bit n - 1 stands for signal n: 4002 has bits 1 and 14 set, so
    // signals 2 (SIGINT) and 15 (SIGTERM) are caught. If the status cannot be read the mask is 0
    // and the answer false.
    const auto mask = (juce::uint64) caught.trim().getHexValue64();
    return signalNumber > 0 && ((mask >> (signalNumber - 1)) & 1) != 0;
}

bool TestChildProcess::reap (bool block)
{
    // False before a start, true after the end was recorded. A child can be waited for only once,
    // so the result is kept.
    if (pid <= 0 || reaped)
        return reaped;

    int status = 0;
    pid_t done = 0;

    do
        done = ::waitpid (pid, &status, block ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);

    // 0 means that the child still runs, -1 that the wait failed.
    if (done != pid)
        return false;

    reaped = true;

    // The field that does not apply keeps its initial value: a child ended by SIGKILL has exit
    // code -1 and terminating signal 9.
    if (WIFEXITED (status))
        exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        terminatingSignal = WTERMSIG (status);

    return true;
}

bool TestChildProcess::isRunning() { return pid > 0 && ! reap (false); }

bool TestChildProcess::waitForExit (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! reap (false))
    {
        // Comes after the reap, so even a timeout of 0 notices a child that has already ended. One
        // never started fails at once.
        if (pid <= 0 || juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        // Drains the pipe meanwhile, so that a child writing much never blocks on it.
        if (! readSome (20))
            juce::Thread::sleep (5);
    }

    // The last output may still lie in the pipe; readAll() fetches it.
    return true;
}

bool TestChildProcess::readSome (int waitMs)
{
    if (readFd < 0)
        return false;

    pollfd p { readFd, POLLIN, 0 };

    // Silence is not the end of the output, and neither is an interrupted poll, so both return
    // true and the caller's own deadline decides.
    if (::poll (&p, 1, waitMs) <= 0)
        return true;

    char buffer[4096];
    const auto n = ::read (readFd, buffer, sizeof (buffer));

    if (n <= 0)
    {
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return true;

        ::close (readFd);
        readFd = -1;
        return false;
    }

    bytes.append (buffer, (size_t) n);
    // Decodes everything again because a read can split a character: the two bytes of "é" may
    // arrive in different reads.
    output = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    return true;
}

bool TestChildProcess::readUntil (const juce::String& text, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    // Looks at the text already read first, and once more after the last read.
    while (! output.contains (text))
        if (! readSome (20) || juce::Time::getMillisecondCounterHiRes() > end)
            return output.contains (text);

    return true;
}

juce::String TestChildProcess::readAll (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    // The end comes only when every process holding the write end has closed it, the child's own
    // children included, so the timeout can matter even after the child has ended.
    while (readSome (20) && juce::Time::getMillisecondCounterHiRes() <= end)
    {
    }

    return output;
}

} // namespace kalvo::test
