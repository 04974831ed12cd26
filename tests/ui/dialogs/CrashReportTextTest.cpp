#include "ui/dialogs/CrashReportText.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kalvo;

TEST (CrashReportText, TheHomeFolderIsReplacedInEitherSlashSpellingIgnoringCase)
{
    struct Case
    {
        const char* home;
        const char* text;
        const char* expected;
    };

    const Case cases[] = {
        { "C:\\Users\\Ann", "c:\\users\\ann\\Music\\x.klv", "~\\Music\\x.klv" },
        { "C:\\Users\\Ann", "C:/Users/Ann/x", "~/x" },
        { "C:\\Users\\Ann\\", "open C:\\Users\\Ann\\a and C:/USERS/ANN/b", "open ~\\a and ~/b" },
        { "/home/ann/", "/home/ann/x.klv\n/HOME/ANN/y", "~/x.klv\n~/y" },
        { "/home/ann", "\\home\\ann\\z", "~\\z" },
        { "/home/ann", "/home/anna/z", "~a/z" },
        { "/a", "/a/b", "/a/b" },
        { "//", "//x", "//x" },
        { "", "nothing", "nothing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (CrashReportText::scrubHomeFolder (c.text, c.home), c.expected);
    }
}

TEST (CrashReportText, TheLogTailKeepsTheLast200LinesWithoutTrailingEmptyOnes)
{
    juce::StringArray lines;
    for (int i = 1; i <= 247; ++i)
        lines.add ("line " + juce::String (i));
    lines.add ({});
    lines.add ({});
    lines.add ({});

    const auto tail = CrashReportText::makeLogTail (lines.joinIntoString ("\n"));
    juce::StringArray kept;
    kept.addLines (tail);

    ASSERT_EQ (kept.size(), 200);
    EXPECT_EQ (kept[0], "line 48");
    EXPECT_EQ (kept[199], "line 247");
    EXPECT_FALSE (tail.endsWithChar ('\n'));
    EXPECT_EQ (CrashReportText::makeLogTail ("a\r\nb\r\n\r\n"), "a\nb");
    EXPECT_EQ (CrashReportText::makeLogTail ({}), "");
}

TEST (CrashReportText, TheCrashedRunsLogIsTheLatestOneNotAfterTheReport)
{
    const auto folder = juce::File::createTempFile ("kalvo_crashlogs");
    folder.createDirectory();
    const auto report = folder.getChildFile ("crash_1.txt");
    report.replaceWithText ("report");
    const auto reportTime = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    report.setLastModificationTime (reportTime);

    const auto make = [&] (const juce::String& path, double secondsAfterReport)
    {
        auto file = folder.getChildFile (path);
        file.create();
        file.replaceWithText ("log");
        file.setLastModificationTime (reportTime + juce::RelativeTime::seconds (secondsAfterReport));
        return file;
    };

    make ("kalvo_old.log", -600.0);
    const auto expected = make ("kalvo_last.log", 3.0);
    make ("kalvo_later.log", 10.0);
    const auto current = make ("kalvo_current.log", 4.0);
    make ("other_4.log", 4.5);
    make ("sub/kalvo_nested.log", 2.0);

    EXPECT_EQ (CrashReportText::findCrashedRunLog (folder, report, current), expected);

    expected.deleteFile();
    EXPECT_EQ (CrashReportText::findCrashedRunLog (folder, report, current), folder.getChildFile ("kalvo_old.log"));

    folder.getChildFile ("kalvo_old.log").deleteFile();
    EXPECT_EQ (CrashReportText::findCrashedRunLog (folder, report, current), juce::File());
    EXPECT_EQ (CrashReportText::findCrashedRunLog (folder.getChildFile ("missing"), report, {}), juce::File());
    folder.deleteRecursively();
}

TEST (CrashReportText, TheBodyHoldsItsMembersInOrderScrubbedAndOnlyWhenThereIsSomethingToSay)
{
    struct Case
    {
        const char* logTail;
        const char* note;
        const char* expected;
    };

    const Case cases[] = {
        { "", "", R"({"version": "1.3.2", "os": "Linux 64-bit", "report": "crash in ~/a.klv"})" },
        { "", "   \t ", R"({"version": "1.3.2", "os": "Linux 64-bit", "report": "crash in ~/a.klv"})" },
        { "log /home/ann/b", "",
          R"({"version": "1.3.2", "os": "Linux 64-bit", "report": "crash in ~/a.klv", "logTail": "log ~/b"})" },
        { "", "  loading /HOME/ANN/c \n",
          R"({"version": "1.3.2", "os": "Linux 64-bit", "report": "crash in ~/a.klv", "note": "loading ~/c"})" },
        { "l", "n",
          R"({"version": "1.3.2", "os": "Linux 64-bit", "report": "crash in ~/a.klv", "logTail": "l", "note": "n"})" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (CrashReportText::buildCrashReportJson ("1.3.2", "Linux 64-bit", "crash in /home/ann/a.klv",
                                                          c.logTail, c.note, "/home/ann"),
                   c.expected);
    }

    const auto multiLine = CrashReportText::buildCrashReportJson ("1.3.2", "os", "a\nb \"q\"", "", "", "/home/ann");
    EXPECT_FALSE (multiLine.containsChar ('\n'));
    EXPECT_EQ (juce::JSON::parse (multiLine)["report"].toString(), "a\nb \"q\"");
}

TEST (CrashReportText, HeadersNameTheJsonTypeAndTheClientVersion)
{
    EXPECT_EQ (CrashReportText::makeHeaderLines ("1.3.2"),
               juce::StringArray ({ "Content-Type: application/json", "x-kalvo-client: kalvo/1.3.2" }));
}

TEST (CrashReportText, TheDescriptionCountsTheOlderReportsThatStayBehind)
{
    const juce::String base ("Sending this report helps fix the crash. This is everything that would be sent, plus "
                             "your Kalvo version and operating system. Your home folder is already removed from the "
                             "paths.");
    EXPECT_EQ (CrashReportText::makeDescription (0), base);
    EXPECT_EQ (CrashReportText::makeDescription (1), base + " (1 older report stay in the Logs folder.)");
    EXPECT_EQ (CrashReportText::makeDescription (2), base + " (2 older reports stay in the Logs folder.)");
}

TEST (CrashReportText, TheEnvironmentsEndpointComesFirstUnlessItIsEmpty)
{
    const char* const variable = CrashReportText::endpointVariable;
    ::setenv (variable, "", 1);
    EXPECT_EQ (CrashReportText::resolveEndpoint (CrashReportText::defaultEndpoint), CrashReportText::defaultEndpoint);
    ::setenv (variable, "http://127.0.0.1:9/r", 1);
    EXPECT_EQ (CrashReportText::resolveEndpoint ("https://configured"), "http://127.0.0.1:9/r");
    ::unsetenv (variable);
    EXPECT_EQ (CrashReportText::resolveEndpoint ("https://configured"), "https://configured");
}

TEST (CrashReportText, TheShownTextAppendsTheScrubbedLogAfterAMarker)
{
    EXPECT_EQ (CrashReportText::makeShownText ("r /home/ann/x", "", "/home/ann"), "r ~/x");
    EXPECT_EQ (CrashReportText::makeShownText ("r", "/home/ann/log", "/home/ann"),
               "r\n--- End of that session's log ---\n~/log");
}
