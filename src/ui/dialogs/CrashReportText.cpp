#include "ui/dialogs/CrashReportText.h"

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

        if (best == juce::File() || modified > bestTime)
        {
            best = file;
            bestTime = modified;
        }
    }

    return best;
}

juce::String makeLogTail (const juce::String& logText)
{
    juce::StringArray lines;
    lines.addLines (logText);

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

    if (home.length() <= 2)
        return text;

    auto result = replaceIgnoringCase (text, home, "~");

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
