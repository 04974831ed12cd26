#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** What the crash-report offer shows and sends: the crashed run's log, the home
    folder scrub, the POST body and headers, and the dialog's texts. Pure
    functions on text and files; any thread. */
namespace CrashReportText
{
inline constexpr int maxLogTailLines = 200;
/** A log counts for a report when last modified no later than this after it. */
inline constexpr int logAfterReportToleranceMs = 5000;
inline constexpr int postTimeoutMs = 20000;
/** The crash receiver used when no other address is configured. */
inline constexpr const char* defaultEndpoint = "https://crash.quillforge.audio/kalvo/report";
inline constexpr const char* endpointVariable = "KALVO_CRASH_REPORT_URL";
inline constexpr const char* endOfLogMarker = "\n--- End of that session's log ---\n";

/** A report is shown and sent whole up to twice this; a larger one as its
    first and last this many bytes, with a line between saying what was cut. */
inline constexpr juce::int64 reportPartBytes = 64 * 1024;
/** The log tail is taken from at most the last this many bytes of the log. */
inline constexpr juce::int64 logTailBytes = 256 * 1024;

/** What of a file is shown and sent: the text, and the reason when the file
    is not read at all (not a regular file, unreadable). */
struct FileText
{
    juce::String text, refusal;
    /** The size of the whole file. */
    juce::int64 bytes = 0;
};

/** The report, bounded as above. Only a regular file is read, so a pipe or a
    device in the logs folder is refused instead of blocking or never ending. */
FileText readReport (const juce::File& report);

/** The text of a report of totalBytes whose first bytes are head and last ones
    tail (the whole file when tail is empty): cut at line ends where it can,
    never inside a character, with the line that says how much was left out. */
juce::String joinReportParts (const juce::MemoryBlock& head, const juce::MemoryBlock& tail, juce::int64 totalBytes);

/** The log tail (makeLogTail) of the crashed run's log, read from its end only; empty when none. */
juce::String readLogTail (const juce::File& log);

/** Of the "kalvo_*.log" files directly in logsFolder, except currentLog, the one
    modified last no later than the tolerance after the report; none: a missing file. */
juce::File findCrashedRunLog (const juce::File& logsFolder, const juce::File& reportFile, const juce::File& currentLog);

/** The last maxLogTailLines lines of a log text, trailing empty lines removed, joined with "\n". */
juce::String makeLogTail (const juce::String& logText);

/** Replaces the home folder (trailing slashes dropped; unchanged when 2 characters
    or fewer remain) by "~" ignoring case, in both slash spellings. */
juce::String scrubHomeFolder (const juce::String& text, const juce::String& homeFolder);

/** The report text with the log tail after it, both scrubbed: what the dialog shows. */
juce::String makeShownText (const juce::String& report, const juce::String& logTail, const juce::String& homeFolder);

/** The POST body on one line: "version", "os", "report", then "logTail" when not
    empty and "note" when its trimmed text is not empty; texts scrubbed. */
juce::String buildCrashReportJson (const juce::String& version, const juce::String& os, const juce::String& report,
                                   const juce::String& logTail, const juce::String& note,
                                   const juce::String& homeFolder);

juce::StringArray makeHeaderLines (const juce::String& version);

/** The operating system's name, with " 64-bit" on a 64-bit system. */
juce::String describeOperatingSystem();

/** The dialog's description, with the older reports' sentence when there are any. */
juce::String makeDescription (int numOlderReports);

/** The address the report goes to: a non-empty KALVO_CRASH_REPORT_URL, else the configured one. */
juce::String resolveEndpoint (const juce::String& configuredEndpoint);

juce::String statusAfterSend (bool sent);
} // namespace CrashReportText

} // namespace kalvo
