/*
 * Writes a text report when a fatal signal arrives and finds such reports at a later start.
 * install() fills fixed buffers with the folder and header, then registers handleFatalSignal(),
 * which writes the report from them and ends the process. setCurrentProject() keeps the project
 * path ready for it in the same way, guarded by a flag. checkPreviousRun() logs and renames the
 * reports it finds and collects them for getPreviousCrashReports().
 */
#include "platform/CrashHandler.h"
#include "base/AppDataDirectory.h"
#include "base/Logger.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kalvo
{

namespace
{
constexpr size_t crashFolderCapacity = 1024;
constexpr size_t headerCapacity = 768;
constexpr size_t projectPathCapacity = 1024;
// Holds a folder of up to 1023 bytes plus at most 52 for the file name: 7 for "/crash_", 20 for
// each number, 1 for "_" and 4 for ".txt".
constexpr size_t reportPathCapacity = 1400;
constexpr size_t lineCapacity = 256;
constexpr int maxBacktraceFrames = 62;
constexpr size_t altStackBytes = 64 * 1024;

constexpr const char* backtraceHeading =
    "\nBacktrace (return addresses; symbolicate with addr2line against the matching binary):\n";

constexpr int fatalSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS };

// What the signal handler reads is kept in atomics and fixed arrays, because allocating or locking
// in a handler could deadlock on something the crashed thread held.
std::atomic<unsigned char> installed { 0 };
char crashFolder[crashFolderCapacity] {};
char reportHeader[headerCapacity] {};
std::atomic<unsigned char> projectFlag { 0 };
char projectPath[projectPathCapacity] {};
std::atomic<int> handlingThread { 0 }; // kernel thread id of the thread writing the report
// Lets the handler run after a stack overflow, when the thread's own stack has no room left.
// sigaltstack() applies to the calling thread, so this serves the one that runs install().
alignas (16) char alternateStack[altStackBytes];

juce::Array<juce::File>& previousReports()
{
    static juce::Array<juce::File> reports;
    return reports;
}

void copyTruncated (char* destination, size_t capacity, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    // One byte is kept for the terminator, so capacity must be at least 1. The cut counts bytes
    // and may fall inside a multi-byte character.
    const auto length = std::min (std::strlen (utf8), capacity - 1);
    std::memcpy (destination, utf8, length);
    destination[length] = 0;
}

//==========================================================================
// Everything below until the handler runs inside a signal handler.
size_t appendText (char* buffer, size_t capacity, size_t position, const char* text) noexcept
{
    // What does not fit is dropped, and the new end is returned for the next call. With capacity 8
    // and position 6, "abc" adds just the a, and the terminator goes to index 7.
    while (*text != 0 && position + 1 < capacity)
        buffer[position++] = *text++;
    if (position < capacity)
        buffer[position] = 0;
    return position;
}

size_t appendDecimal (char* buffer, size_t capacity, size_t position, unsigned long long value) noexcept
{
    char digits[24];
    int count = 0;
    do
    {
        // Digits come out last first: 305 gives 5, 0, 3 and is written in reverse below. The do
        // loop makes 0 print as one digit, and 24 places exceed the 20 digits of the largest
        // 64-bit value.
        digits[count++] = (char) ('0' + (value % 10));
        value /= 10;
    } while (value != 0 && count < (int) sizeof (digits));

    while (count > 0 && position + 1 < capacity)
        buffer[position++] = digits[--count];
    if (position < capacity)
        buffer[position] = 0;
    return position;
}

void writeAll (int fd, const char* text, size_t length) noexcept
{
    while (length > 0)
    {
        const auto written = ::write (fd, text, length);
        // write() may take just part of the text, so the loop goes on from where it stopped; an
        // interrupted call is repeated.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= (size_t) written;
    }
}

void writeText (int fd, const char* text) noexcept { writeAll (fd, text, std::strlen (text)); }

void dieWithDefaultAction (int signalNumber) noexcept
{
    ::signal (signalNumber, SIG_DFL);
    ::raise (signalNumber);
    ::_exit (128 + signalNumber);
}

void writeReport (int signalNumber, const siginfo_t* info) noexcept
{
    char path[reportPathCapacity];
    size_t p = 0;
    path[0] = 0;
    // Builds by hand the name that makeReportFileName() gives, since juce::String allocates.
    // checkPreviousRun() searches by this pattern, so they must change together.
    p = appendText (path, sizeof (path), p, crashFolder);
    p = appendText (path, sizeof (path), p, "/crash_");
    p = appendDecimal (path, sizeof (path), p, (unsigned long long) ::getpid());
    p = appendText (path, sizeof (path), p, "_");
    p = appendDecimal (path, sizeof (path), p, (unsigned long long) ::time (nullptr));
    appendText (path, sizeof (path), p, ".txt");

    const int fd = ::open (path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;

    writeText (fd, reportHeader);

    char line[lineCapacity];
    if (info != nullptr)
    {
        size_t q = appendText (line, sizeof (line), 0, "Exception: ");
        // The signal number goes out in hex, so 11 reads 0xb.
        q = appendHex (line, sizeof (line), q, (unsigned long long) signalNumber);
        q = appendText (line, sizeof (line), q, "\nAddress: ");
        // This is the faulting address for signals such as SIGSEGV; for one raised by abort() the
        // field holds other data.
        q = appendHex (line, sizeof (line), q, (unsigned long long) (uintptr_t) info->si_addr);
        q = appendText (line, sizeof (line), q, "\n");
        writeAll (fd, line, q);
    }

    if (projectFlag.load() != 0)
    {
        writeText (fd, "Project: ");
        writeText (fd, projectPath);
        writeText (fd, "\n");
    }

    writeText (fd, backtraceHeading);

    void* frames[maxBacktraceFrames];
    // The list starts inside the handler, so the crashed code comes a few frames down.
    const int frameCount = ::backtrace (frames, maxBacktraceFrames);
    for (int i = 0; i < frameCount; ++i)
    {
        size_t q = appendText (line, sizeof (line), 0, "  ");
        q = appendHex (line, sizeof (line), q, (unsigned long long) (uintptr_t) frames[i]);
        q = appendText (line, sizeof (line), q, "\n");
        writeAll (fd, line, q);
    }

    ::close (fd);
}

void handleFatalSignal (int signalNumber, siginfo_t* info, void*) noexcept
{
    // Thread ids are above 0, so 0 in handlingThread can mean that no thread is writing.
    const int self = (int) ::syscall (SYS_gettid);
    int expected = 0;
    // On failure the exchange puts the writing thread's id into expected, which tells a crash in
    // the report writer from one in another thread.
    if (! handlingThread.compare_exchange_strong (expected, self))
    {
        // A crash inside the report writer ends the process at once; another
        // thread's crash waits until the first report is written and the process ends.
        if (expected == self)
            dieWithDefaultAction (signalNumber);

        for (;;)
            ::pause();
    }

    writeReport (signalNumber, info);
    dieWithDefaultAction (signalNumber);
}

//==========================================================================
juce::String executableImageBase()
{
    Dl_info info {};
    // Looks up the module that contains this very function. Subtracting its base from a backtrace
    // address in that module gives the offset to symbolicate: 0x555555555139 less 0x555555554000
    // is 0x1139.
    if (::dladdr (reinterpret_cast<void*> (&executableImageBase), &info) != 0 && info.dli_fbase != nullptr)
    {
        char buffer[32];
        appendHex (buffer, sizeof (buffer), 0, (unsigned long long) (uintptr_t) info.dli_fbase);
        return buffer;
    }
    return "0x0";
}

juce::String buildHeader()
{
    juce::String header;
    header << applicationDisplayName << " " << applicationVersion << "\n"
           << "OS: " << juce::SystemStats::getOperatingSystemName() << "\n"
           << "Arch: x86_64\n"
#if JUCE_DEBUG
           << "Build: Debug\n"
#else
           << "Build: Release\n"
#endif
           << "Image base: " << executableImageBase() << "\n";
    return header;
}
}

size_t appendHex (char* buffer, size_t capacity, size_t position, unsigned long long value) noexcept
{
    if (buffer == nullptr || capacity == 0)
        return position;

    char digits[16];
    int count = 0;
    do
    {
        // The low four bits give the last digit: 0x1f stores f, then 1. Sixteen digits cover 64
        // bits.
        digits[count++] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);

    position = appendText (buffer, capacity, position, "0x");
    while (count > 0 && position + 1 < capacity)
        buffer[position++] = digits[--count];
    if (position < capacity)
        buffer[position] = 0;
    return position;
}

namespace CrashHandler
{

juce::File getDefaultCrashDirectory() { return getAppDataDirectory().getChildFile ("Logs"); }

juce::File getCrashDirectory()
{
    auto env = juce::SystemStats::getEnvironmentVariable ("KALVO_CRASH_REPORT_DIR", {});
    // A relative path is ignored and the default folder used instead.
    if (env.isNotEmpty() && juce::File::isAbsolutePath (env))
        return juce::File (env);

    return getDefaultCrashDirectory();
}

juce::String makeReportFileName (int processId, juce::int64 secondsSince1970)
{
    return "crash_" + juce::String (processId) + "_" + juce::String (secondsSince1970) + ".txt";
}

void install()
{
    unsigned char expected = 0;
    // Later calls return here, without touching buffers a handler may be reading.
    if (! installed.compare_exchange_strong (expected, 1))
        return;

    const auto folder = getCrashDirectory();
    const auto created = folder.createDirectory();
    if (! created.wasOk())
        KALVO_LOG_WARN ("Crash report folder cannot be created (%s): %s", created.getErrorMessage().toRawUTF8(),
                        folder.getFullPathName().toRawUTF8());

    // Both buffers have to be filled before the handlers are registered below, since a signal may
    // arrive right after that.
    copyTruncated (crashFolder, sizeof (crashFolder), folder.getFullPathName());
    copyTruncated (reportHeader, sizeof (reportHeader), buildHeader());

    // backtrace() loads its unwinder on first use, which allocates: do that now.
    void* warmUp[2];
    ::backtrace (warmUp, 2);

    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof (alternateStack);
    if (::sigaltstack (&stack, nullptr) != 0)
        KALVO_LOG_WARN ("Crash handler: no alternate signal stack (%s)", std::strerror (errno));

    struct sigaction action
    {
    };
    action.sa_sigaction = handleFatalSignal;
    // SA_SIGINFO passes the siginfo_t the report needs, and SA_ONSTACK switches to the stack
    // registered above.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset (&action.sa_mask);

    for (auto signalNumber : fatalSignals)
        if (::sigaction (signalNumber, &action, nullptr) != 0)
            KALVO_LOG_WARN ("Crash handler: cannot handle signal %d (%s)", signalNumber, std::strerror (errno));
}

unsigned int checkPreviousRun()
{
    const auto folder = getCrashDirectory();
    auto reports = folder.findChildFiles (juce::File::findFiles, false, "crash_*.txt");
    reports.sort();

    unsigned int count = 0;
    for (const auto& report : reports)
    {
        const auto name = report.getFileName();
        // The search pattern matches names already marked too, so those are left out here.
        if (name.endsWith (".reported.txt"))
            continue;

        KALVO_LOG_ERROR ("The previous run crashed - report: %s", report.getFullPathName().toRawUTF8());

        // crash_12_34.txt becomes crash_12_34.reported.txt and is passed over next time. If the
        // rename fails, the old name goes into the list and a later run reports it again.
        const auto marked = report.getSiblingFile (name.dropLastCharacters (4) + ".reported.txt");
        if (report.moveFileTo (marked))
            previousReports().add (marked);
        else
            previousReports().add (report);

        ++count;
    }
    return count;
}

juce::Array<juce::File> getPreviousCrashReports()
{
    auto reports = previousReports();
    std::stable_sort (reports.begin(), reports.end(),
                      [] (const juce::File& a, const juce::File& b)
                      { return a.getLastModificationTime() > b.getLastModificationTime(); });
    return reports;
}

void setCurrentProject (const juce::File& projectFile)
{
    // A project that is not on disk counts as none, and a crash report then has no project line.
    if (projectFile == juce::File() || ! projectFile.existsAsFile())
    {
        projectFlag.store (0);
        return;
    }

    // The flag goes down while the path changes so that a crash never reads half a path.
    projectFlag.store (0);
    copyTruncated (projectPath, sizeof (projectPath), projectFile.getFullPathName());
    projectPath[projectPathCapacity - 1] = 0;
    projectFlag.store (1);
}

} // namespace CrashHandler

} // namespace kalvo
