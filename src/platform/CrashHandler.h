#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace kalvo
{

/** Writes a plain-text report when the process dies of a fatal signal, and at
    the next start finds the reports left behind.

    The signal handler runs on an alternate stack and uses only
    async-signal-safe calls; everything it writes is prepared beforehand in
    fixed static buffers. All other functions run on the message thread.
*/
namespace CrashHandler
{
/** Prepares the report header and installs the signal handlers; a second call does nothing. */
void install();

/** Logs, renames to ".reported.txt" and remembers the reports of earlier runs; returns how many. */
unsigned int checkPreviousRun();

/** The reports found by checkPreviousRun, newest first. */
juce::Array<juce::File> getPreviousCrashReports();

/** An absolute KALVO_CRASH_REPORT_DIR, else the default folder (not created). */
juce::File getCrashDirectory();

/** "Logs" in the application folder. */
juce::File getDefaultCrashDirectory();

/** Records the project a report should name; an empty or missing file clears it. */
void setCurrentProject (const juce::File& projectFile);

/** The name of a report written by process processId at secondsSince1970. */
juce::String makeReportFileName (int processId, juce::int64 secondsSince1970);
}

/** Appends "0x" and value's lower-case hex digits at position, never writing beyond
    capacity - 1 characters; zero-terminates and returns the new position.
    Async-signal-safe. */
size_t appendHex (char* buffer, size_t capacity, size_t position, unsigned long long value) noexcept;

} // namespace kalvo
