#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <spawn.h>
#include <sys/types.h>

namespace kalvo::test
{

/** A process the test starts itself. Unlike juce::ChildProcess it tells its
    process id, so that a test signals only the process it started, never one
    found by name. Standard input reads nothing; the output asked for is read
    through one pipe, anything else is discarded (standard error is kept while
    a StandardErrorFiles lives). It inherits the test's
    environment as it is at start(), and SIGPIPE's default action whatever the
    test's own is, as a shell gives it. The destructor kills a child still running
    and reaps it.
*/
class TestChildProcess
{
public:
    enum class Output
    {
        none,
        standardOutput,
        standardError,
        both
    };

    TestChildProcess() = default;
    ~TestChildProcess();

    /** While one lives, the standard error of every child started that the test does not
        read through the pipe goes to a file of its own in the folder ("<n>_<program>.txt")
        instead of nowhere, so that a failing test can show what its children said there
        (a sanitizer's report among it). */
    class StandardErrorFiles
    {
    public:
        explicit StandardErrorFiles (const juce::File& folder);
        ~StandardErrorFiles();

        /** Each file's name, then its text. */
        juce::String describe() const;

    private:
        juce::File folder;

        JUCE_DECLARE_NON_COPYABLE (StandardErrorFiles)
    };

    /** Starts command[0] (looked up in PATH when it has no slash) with the rest as its arguments;
        when it cannot, errno says why. */
    bool start (const juce::StringArray& command, Output output = Output::none);

    /** Starts it with its standard output written to the file (made or emptied), and
        its standard error discarded (or kept by StandardErrorFiles). */
    bool startWritingTo (const juce::StringArray& command, const juce::File& outputFile);

    /** The child's process id; 0 before start. */
    pid_t getProcessId() const noexcept { return pid; }

    /** Sends the signal to the child, unless it has already been reaped. */
    bool signal (int signalNumber);
    /** Whether the child has a handler of its own for the signal now (its status in /proc says so). */
    bool catchesSignal (int signalNumber);

    /** Closes this end of the output pipe, as a terminal or a reader that goes away
        would: the child's next write there has no reader. */
    void closeOutput();

    /** Reads the output until it holds text, it ends or timeoutMs pass; whether it holds text. */
    bool readUntil (const juce::String& text, int timeoutMs);
    /** Reads the output until the child closes it or timeoutMs pass. */
    juce::String readAll (int timeoutMs);
    /** Everything read so far. */
    const juce::String& getOutput() const noexcept { return output; }

    /** Waits for the child to end; false when it still runs after timeoutMs. */
    bool waitForExit (int timeoutMs);
    bool isRunning();
    /** The exit code once it ended by itself; -1 while it runs or when a signal ended it. */
    int getExitCode() const noexcept { return exitCode; }
    /** The signal that ended it, or 0. */
    int getTerminatingSignal() const noexcept { return terminatingSignal; }

private:
    bool spawn (const juce::StringArray& command, const std::function<void (posix_spawn_file_actions_t&)>& routeOutput);
    bool reap (bool block);
    /** Where standard error goes when the test does not read it. */
    static void routeUnreadStandardError (posix_spawn_file_actions_t& actions, const juce::String& program);
    /** Reads what is there, waiting at most waitMs for something; false at the end of the output. */
    bool readSome (int waitMs);

    pid_t pid = 0;
    bool reaped = false;
    int exitCode = -1, terminatingSignal = 0;
    int readFd = -1;
    juce::MemoryBlock bytes;
    juce::String output;

    JUCE_DECLARE_NON_COPYABLE (TestChildProcess)
};

} // namespace kalvo::test
