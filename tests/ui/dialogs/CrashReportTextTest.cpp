/*
 * Checks how a crash report is put together: reading the report and the log of the crashed run,
 * cutting both to size, replacing the home folder with ~, and building the shown text, the JSON
 * body, the headers and the endpoint. The text functions are tested with tables of inputs and
 * exact outputs. The file functions work on real temporary folders with set modification times, a
 * named pipe and /dev/zero, so these tests need a POSIX system. Each test that makes a folder
 * deletes it at its end.
 */
#include "ui/dialogs/CrashReportText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace kalvo;

TEST (CrashReportText, TheHomeFolderIsReplacedInEitherSlashSpellingIgnoringCase)
{
    struct Case
    {
        const char* home;
        const char* text;
        const char* expected;
    };

    // A slash at the end of the home folder makes no difference, and the rest of the path keeps
    // its own slashes. The match is by leading text, not by whole folder names, so /home/anna/z
    // becomes ~a/z. A home as short as /a, one of slashes alone and an empty one leave the text
    // unchanged.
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
        // The text comes first and the home folder second, the reverse of the order in Case.
        EXPECT_EQ (CrashReportText::scrubHomeFolder (c.text, c.home), c.expected);
    }
}

TEST (CrashReportText, TheLogTailKeepsTheLast200LinesWithoutTrailingEmptyOnes)
{
    juce::StringArray lines;
    // Of 247 lines the last 200 are 48 to 247. The three empty lines added below must be dropped
    // before counting: counted in, they would move the first kept line to 51.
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
    // Windows line ends come out as plain \n, and the empty line at the end goes.
    EXPECT_EQ (CrashReportText::makeLogTail ("a\r\nb\r\n\r\n"), "a\nb");
    EXPECT_EQ (CrashReportText::makeLogTail ({}), "");
}

TEST (CrashReportText, TheCrashedRunsLogIsTheLatestOneNotAfterTheReport)
{
    const auto folder = juce::File::createTempFile ("kalvo_crashlogs");
    folder.createDirectory();
    const auto report = folder.getChildFile ("crash_1.txt");
    report.replaceWithText ("report");
    // Every log is dated relative to this moment, so the outcome does not depend on how fast the
    // test runs.
    const auto reportTime = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    report.setLastModificationTime (reportTime);

    const auto make = [&] (const juce::String& path, double secondsAfterReport)
    {
        auto file = folder.getChildFile (path);
        // create() also makes missing parent folders, which the log in "sub" needs. The
        // modification time is set last, because writing the text would change it again.
        file.create();
        file.replaceWithText ("log");
        file.setLastModificationTime (reportTime + juce::RelativeTime::seconds (secondsAfterReport));
        return file;
    };

    make ("kalvo_old.log", -600.0);
    const auto expected = make ("kalvo_last.log", 3.0);
    make ("kalvo_later.log", 10.0);
    // At 4 seconds this log is later than the expected one at 3, and it is ruled out because it is
    // passed as the log of the current run. A log written 3 seconds after the report still counts
    // as the crashed run's, one written 10 seconds after does not.
    const auto current = make ("kalvo_current.log", 4.0);
    make ("other_4.log", 4.5);
    make ("sub/kalvo_nested.log", 2.0);

    EXPECT_EQ (CrashReportText::findCrashedRunLog (folder, report, current), expected);

    // With the best match gone, the choice falls back to the log from ten minutes before. The
    // nested log, 2 seconds after the report, would win here if subfolders were searched.
    expected.deleteFile();
    EXPECT_EQ (CrashReportText::findCrashedRunLog (folder, report, current), folder.getChildFile ("kalvo_old.log"));

    folder.getChildFile ("kalvo_old.log").deleteFile();
    // With no candidate left, or no folder at all, the answer is an empty File and not an error.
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

    // The results are compared as whole strings, which fixes the order and spacing of the members
    // too. An empty log tail and a note of nothing but blanks leave their members out; a real note
    // is trimmed, and the home folder is replaced in report, log and note alike.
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

    // Line ends and quotes inside the report must be escaped: the body stays on one line, and
    // parsing it gives back exactly the text that went in.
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
    // With no older report the bracketed sentence is left out altogether.
    EXPECT_EQ (CrashReportText::makeDescription (0), base);
    EXPECT_EQ (CrashReportText::makeDescription (1), base + " (1 older report stay in the Logs folder.)");
    EXPECT_EQ (CrashReportText::makeDescription (2), base + " (2 older reports stay in the Logs folder.)");
}

TEST (CrashReportText, TheEnvironmentsEndpointComesFirstUnlessItIsEmpty)
{
    // The environment belongs to the whole process, so the variable is removed again before the
    // last check and does not reach later tests. Set but empty, it counts as not set, and the
    // endpoint passed in is used.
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
    // The marker appears only with a log to follow it: the empty log above adds nothing to the
    // report.
    EXPECT_EQ (CrashReportText::makeShownText ("r", "/home/ann/log", "/home/ann"),
               "r\n--- End of that session's log ---\n~/log");
}

TEST (CrashReportText, AReportIsReadWholeUpToABoundAndBeyondItAsItsStartAndEndWithTheCutSaid)
{
    const auto folder = juce::File::createTempFile ("kalvo_reports");
    folder.createDirectory();
    // A report is kept whole up to two of these parts; beyond that, one part from its start and
    // one from its end remain.
    constexpr auto part = CrashReportText::reportPartBytes;

    /** "line 0......", "line 1......": lines of 64 bytes, up to the size given. */
    const auto lineText = [] (int line) { return ("line " + juce::String (line)).paddedRight ('.', 63) + "\n"; };
    const auto writeReport = [&] (const juce::String& name, juce::int64 bytes)
    {
        juce::MemoryOutputStream text;
        // Adds a line only if it still fits: 4096 bytes give 64 lines, numbered 0 to 63. Each is
        // 63 padded characters and a line end, so a position divided by 64 is a line number.
        for (int line = 0; text.getDataSize() + 64 <= (size_t) bytes; ++line)
            text << lineText (line);
        const auto file = folder.getChildFile (name);
        file.replaceWithData (text.getData(), text.getDataSize());
        return file;
    };

    struct Case
    {
        const char* name;
        juce::int64 bytes;
        bool cut;
    };

    // The sizes lie on both sides of the bound: exactly two parts are read whole, and a single
    // line of 64 bytes more causes a cut.
    for (const auto& c : { Case { "small.txt", 4096, false }, Case { "at the bound.txt", 2 * part, false },
                           Case { "above it.txt", 2 * part + 64, true }, Case { "large.txt", 40 * part, true } })
    {
        SCOPED_TRACE (c.name);
        const auto file = writeReport (c.name, c.bytes);
        const auto lines = (int) (file.getSize() / 64);
        const auto read = CrashReportText::readReport (file);
        EXPECT_EQ (read.refusal, "");
        // This is the size of the file on disk, even where the text holds just a part of it.
        EXPECT_EQ (read.bytes, file.getSize());
        EXPECT_TRUE (read.text.startsWith (lineText (0))) << read.text.substring (0, 80);
        EXPECT_TRUE (read.text.endsWith (lineText (lines - 1)));
        EXPECT_EQ (read.text.contains ("report were cut here"), c.cut);
        // Two parts plus 200 bytes of room for the notice that tells of the cut.
        EXPECT_LE (read.text.getNumBytesAsUTF8(), (size_t) (2 * part + 200));

        if (c.cut)
        {
            // Whole lines on either side of the cut, and the count of what is not there.
            const auto head = read.text.upToFirstOccurrenceOf ("[... ", false, false);
            const auto tail = read.text.fromFirstOccurrenceOf ("were cut here ...]\n", false, false);
            // A remainder of 0 means that the piece consists of whole 64-byte lines, so neither
            // side of the cut holds a broken one.
            EXPECT_EQ (head.length() % 64, 0);
            EXPECT_EQ (tail.length() % 64, 0);
            const auto cut = read.text.fromFirstOccurrenceOf ("[... ", false, false).getLargeIntValue();
            // The lines are plain ASCII, so characters equal bytes, and head, cut and tail must
            // add up to the size of the file.
            EXPECT_EQ (cut, file.getSize() - head.length() - tail.length());
        }
    }

    // Neither a pipe nor an endless device is read.
    const auto fifo = folder.getChildFile ("crash_9_1.txt");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // Opening a pipe for reading normally blocks until something writes to it, and nothing does
    // here. The kind of file must therefore be known before it is opened, or this test would hang.
    EXPECT_EQ (CrashReportText::readReport (fifo).refusal, "the file is a named pipe, not a regular file");
    EXPECT_EQ (CrashReportText::readReport (juce::File ("/dev/zero")).refusal,
               "the file is a device, not a regular file");
    folder.deleteRecursively();
}

// A report without line ends is cut where the byte count says, which may be inside a
// character of several bytes: neither part may keep half of it.
TEST (CrashReportText, ACutInsideACharacterLeavesWholeCharactersOnEitherSide)
{
    const auto folder = juce::File::createTempFile ("kalvo_reports_utf8");
    folder.createDirectory();
    constexpr auto part = CrashReportText::reportPartBytes;

    // One byte of "x", then two-byte characters: every even offset falls inside one, and
    // with an odd size the tail's first byte does too.
    const juce::String accent = juce::String::fromUTF8 ("\xc3\xa9");
    juce::MemoryOutputStream bytes;
    bytes << "x";
    // Runs to at least three parts, so that the report is over the bound of two and must be cut.
    // One byte plus pairs makes the size odd, which is asserted below.
    while (bytes.getDataSize() < (size_t) (3 * part))
        bytes << accent;
    const auto file = folder.getChildFile ("crash_1_2.txt");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));
    ASSERT_EQ (file.getSize() % 2, 1);

    const auto read = CrashReportText::readReport (file);
    ASSERT_TRUE (read.text.contains ("report were cut here")) << read.text.substring (0, 80);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (read.text.toRawUTF8(), (int) read.text.getNumBytesAsUTF8()));

    // The line break before the notice is not part of the report, which has none, so it is left
    // out of the head.
    const auto head = read.text.upToFirstOccurrenceOf ("\n[... ", false, false);
    const auto tail = read.text.fromFirstOccurrenceOf ("were cut here ...]\n", false, false);
    ASSERT_TRUE (head.startsWith ("x"));
    // length() counts characters, and at two bytes each a part holds about part / 2 of them.
    // Asking for more than part / 4 catches a cut that throws away far more than a broken
    // character.
    EXPECT_GT (head.length(), part / 4);
    EXPECT_GT (tail.length(), part / 4);
    // After the single "x" nothing but whole accented letters may follow; a leftover byte would
    // show up as some other character.
    EXPECT_TRUE (head.substring (1).containsOnly (accent)) << "the head ends in half a character";
    EXPECT_TRUE (tail.containsOnly (accent)) << "the tail starts with half a character";

    // The text shown and sent is the same text, still whole.
    const auto shown = CrashReportText::makeShownText (read.text, "", "/home/ann");
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (shown.toRawUTF8(), (int) shown.getNumBytesAsUTF8()));
    EXPECT_TRUE (shown.contains (head) && shown.contains (tail));
    folder.deleteRecursively();
}

TEST (CrashReportText, TheLogTailIsTakenFromTheEndOfALargeLogOnly)
{
    const auto folder = juce::File::createTempFile ("kalvo_taillog");
    folder.createDirectory();
    const auto log = folder.getChildFile ("kalvo_big.log");

    juce::MemoryOutputStream text;
    for (int line = 0; line < 100000; ++line)
        text << "12:00:00.000  INFO [Main.cpp:1] line " << line << "\n";
    log.replaceWithData (text.getData(), text.getDataSize());
    // Makes sure the log is several times larger than the stretch that is read, so that the tail
    // really has to come from the end of it.
    ASSERT_GT (log.getSize(), CrashReportText::logTailBytes * 4);

    const auto tail = CrashReportText::readLogTail (log);
    juce::StringArray lines;
    lines.addLines (tail);
    ASSERT_EQ (lines.size(), CrashReportText::maxLogTailLines);
    // The lines are numbered from 0 to 99999, so the last 200 begin at 100000 - 200 = 99800.
    EXPECT_TRUE (lines[0].endsWith ("line 99800")) << lines[0];
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("line 99999"));

    EXPECT_EQ (CrashReportText::readLogTail (juce::File()), "");
    // A device that never ends gives an empty tail, just as no file does, instead of being read
    // without end.
    EXPECT_EQ (CrashReportText::readLogTail (juce::File ("/dev/zero")), "");
    folder.deleteRecursively();
}
