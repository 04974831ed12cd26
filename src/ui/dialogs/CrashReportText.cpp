/*
 * Picks the log of the run that crashed, cuts report and log down to a bounded size, and builds
 * both the text the user sees and the JSON that is posted. Files are read through RegularFile, and
 * the raw bytes become text that is cut at a line end where one is near. makeShownText and
 * buildCrashReportJson both pass their text through scrubHomeFolder, so the two agree as long as a
 * caller hands them the same report, log tail and home folder. No state is kept between calls.
 */
#include "ui/dialogs/CrashReportText.h"

#include "base/BoundedXml.h"
#include "base/RegularFile.h"

namespace kalvo::CrashReportText
{

juce::File findCrashedRunLog (const juce::File& logsFolder, const juce::File& reportFile, const juce::File& currentLog)
{
    const auto latest =
        reportFile.getLastModificationTime() + juce::RelativeTime::milliseconds (logAfterReportToleranceMs);
    juce::File best;
    juce::Time bestTime;

    for (const auto& entry : juce::RangedDirectoryIterator (logsFolder, false, "kalvo_*.log", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto modified = file.getLastModificationTime();

        if (file == currentLog || modified > latest)
            continue;

        // A default File stands for no candidate yet, so the first log that passes is taken
        // whatever its time. The strict comparison keeps the one found first when two logs have
        // equal times.
        if (best == juce::File() || modified > bestTime)
        {
            best = file;
            bestTime = modified;
        }
    }

    return best;
}

namespace
{
/** How far a cut looks for a line end before it cuts inside a line. */
constexpr size_t lineSearchBytes = 4096;

bool isContinuationByte (char c) noexcept { return (static_cast<unsigned char> (c) & 0xc0) == 0x80; }

/** Where a head part ends: after its last line end, else before a character cut short. */
size_t headEnd (const char* data, size_t size) noexcept
{
    for (auto end = size; end > 0 && size - end < lineSearchBytes; --end)
        if (data[end - 1] == '\n')
            return end;

    // No line end was near, so the cut follows the UTF-8 bytes: it steps back over continuation
    // bytes and also leaves out the lead byte before them. For the bytes 'a', 'b', 0xc3 start
    // stays 3, data[2] is at least 0xc0, and the result is 2.
    auto start = size;
    while (start > 0 && isContinuationByte (data[start - 1]))
        --start;

    return start > 0 && static_cast<unsigned char> (data[start - 1]) >= 0xc0 ? start - 1 : size;
}

/** Where a tail part starts: after its first line end, else at its first whole character. */
size_t tailStart (const char* data, size_t size) noexcept
{
    for (size_t i = 0; i < size && i < lineSearchBytes; ++i)
        if (data[i] == '\n')
            return i + 1;

    size_t start = 0;
    while (start < size && isContinuationByte (data[start]))
        ++start;
    return start;
}
} // namespace

juce::String joinReportParts (const juce::MemoryBlock& head, const juce::MemoryBlock& tail, juce::int64 totalBytes)
{
    if (tail.isEmpty())
        return BoundedXml::textOf (head.getData(), head.getSize());

    const auto* h = static_cast<const char*> (head.getData());
    const auto* t = static_cast<const char*> (tail.getData());
    const auto kept = headEnd (h, head.getSize()), from = tailStart (t, tail.getSize());
    // Counts what the trimming dropped as well as the gap between the parts: 200000 bytes in total
    // with 65500 kept of the head and 65506 of the tail gives 68994.
    const auto cut = totalBytes - (juce::int64) kept - (juce::int64) (tail.getSize() - from);

    auto text = BoundedXml::textOf (h, kept);
    if (! text.endsWithChar ('\n'))
        text << "\n";
    text << "[... " << juce::String (cut) << " bytes of this " << juce::File::descriptionOfSizeInBytes (totalBytes)
         << " report were cut here ...]\n"
         << BoundedXml::textOf (t + from, tail.getSize() - from);
    return text;
}

FileText readReport (const juce::File& report)
{
    FileText result;
    juce::MemoryBlock head, tail;
    juce::int64 size = 0;

    // The end is read first because that call also yields the size, which decides how much of the
    // start to read. A file of 100000 bytes is not over 131072, so its start is read with the
    // double limit and head can hold all of it.
    if (! RegularFile::readEnd (report, reportPartBytes, tail, size, result.refusal)
        || ! RegularFile::readStart (report, size > 2 * reportPartBytes ? reportPartBytes : 2 * reportPartBytes, head,
                                     result.refusal))
        return result;

    // The head already holds the whole file, so the tail would repeat part of it; an empty tail
    // tells joinReportParts that nothing was cut.
    if ((juce::int64) head.getSize() >= size)
        tail.reset();

    result.text = joinReportParts (head, tail, size);
    result.bytes = size;
    return result;
}

juce::String readLogTail (const juce::File& log)
{
    juce::MemoryBlock bytes;
    juce::int64 size = 0;
    juce::String reason;

    if (log == juce::File() || ! RegularFile::readEnd (log, logTailBytes, bytes, size, reason))
        return {};

    const auto* data = static_cast<const char*> (bytes.getData());
    // Only a log longer than the limit was entered part way, so only then may its first line be
    // broken and need skipping.
    const auto from = size > logTailBytes ? tailStart (data, bytes.getSize()) : 0;
    return makeLogTail (BoundedXml::textOf (data + from, bytes.getSize() - from));
}

juce::String makeLogTail (const juce::String& logText)
{
    juce::StringArray lines;
    lines.addLines (logText);

    // Empty lines at the end go first so that they do not use up the line limit; if 250 lines
    // remain, the first 50 are then dropped.
    while (! lines.isEmpty() && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);

    if (lines.size() > maxLogTailLines)
        lines.removeRange (0, lines.size() - maxLogTailLines);

    return lines.joinIntoString ("\n");
}

namespace
{
juce::String replaceIgnoringCase (const juce::String& text, const juce::String& target, const juce::String& replacement)
{
    juce::String result;
    int start = 0;

    for (;;)
    {
        const auto found = text.indexOfIgnoreCase (start, target);
        if (found < 0)
            break;

        result << text.substring (start, found) << replacement;
        // The search goes on after the match, so the replacement is never searched itself. The
        // target must not be empty for this to advance, which scrubHomeFolder's length check
        // ensures.
        start = found + target.length();
    }

    return result + text.substring (start);
}
} // namespace

juce::String scrubHomeFolder (const juce::String& text, const juce::String& homeFolder)
{
    auto home = homeFolder;
    while (home.endsWithChar ('/') || home.endsWithChar ('\\'))
        home = home.dropLastCharacters (1);

    // What is left of "/" or "C:\" is too short to name a home folder, and "C:" would match in
    // unrelated paths.
    if (home.length() <= 2)
        return text;

    auto result = replaceIgnoringCase (text, home, "~");

    // The same folder may be written with the other slash, so a home of "C:\Users\me" is also
    // looked for as "C:/Users/me".
    if (home.containsChar ('\\'))
        result = replaceIgnoringCase (result, home.replaceCharacter ('\\', '/'), "~");
    else if (home.containsChar ('/'))
        result = replaceIgnoringCase (result, home.replaceCharacter ('/', '\\'), "~");

    return result;
}

juce::String makeShownText (const juce::String& report, const juce::String& logTail, const juce::String& homeFolder)
{
    auto shown = scrubHomeFolder (report, homeFolder);
    if (logTail.isNotEmpty())
        shown << endOfLogMarker << scrubHomeFolder (logTail, homeFolder);
    return shown;
}

juce::String buildCrashReportJson (const juce::String& version, const juce::String& os, const juce::String& report,
                                   const juce::String& logTail, const juce::String& note,
                                   const juce::String& homeFolder)
{
    // The var made below holds a counted reference to the object and frees it, so there is no
    // delete here.
    auto* object = new juce::DynamicObject();
    object->setProperty ("version", version);
    object->setProperty ("os", os);
    object->setProperty ("report", scrubHomeFolder (report, homeFolder));

    if (logTail.isNotEmpty())
        object->setProperty ("logTail", scrubHomeFolder (logTail, homeFolder));

    if (const auto trimmed = note.trim(); trimmed.isNotEmpty())
        object->setProperty ("note", scrubHomeFolder (trimmed, homeFolder));

    return juce::JSON::toString (juce::var (object), true);
}

juce::StringArray makeHeaderLines (const juce::String& version)
{
    return { "Content-Type: application/json", "x-kalvo-client: kalvo/" + version };
}

juce::String describeOperatingSystem()
{
    auto os = juce::SystemStats::getOperatingSystemName();
    if (juce::SystemStats::isOperatingSystem64Bit())
        os << " 64-bit";
    return os;
}

juce::String makeDescription (int numOlderReports)
{
    juce::String text ("Sending this report helps fix the crash. This is everything that would be sent, "
                       "plus your Kalvo version and operating system. Your home folder is already removed "
                       "from the paths.");

    if (numOlderReports > 0)
        text << " (" << numOlderReports << " older report" << (numOlderReports == 1 ? "" : "s")
             << " stay in the Logs folder.)";

    return text;
}

juce::String resolveEndpoint (const juce::String& configuredEndpoint)
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable (endpointVariable, {});
    return fromEnvironment.isNotEmpty() ? fromEnvironment : configuredEndpoint;
}

juce::String statusAfterSend (bool sent)
{
    return sent ? "Crash report sent - thank you." : "Could not send the crash report. It is kept in the Logs folder.";
}

} // namespace kalvo::CrashReportText
