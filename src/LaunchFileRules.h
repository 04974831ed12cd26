#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace kalvo
{

/** Which project file a launch's arguments name, what else they name that is
    not opened and why, and whether a request to open the project repeats the
    launch (a desktop's double-click often starts a second instance with the
    same file right after the first). Message thread. */
class LaunchFileRules
{
public:
    /** Time within which a second request for the launch file counts as its duplicate. */
    static constexpr juce::uint32 duplicateWindowMs = 10000;
    /** Test setting: another time, in ms, for a machine too slow to launch twice within the window. */
    static constexpr const char* duplicateWindowSetting = "KALVO_TEST_DUPLICATE_WINDOW_MS";
    /** The most paths a launch's messages name one by one; the rest are counted. */
    static constexpr int maxNamedInLog = 20;

    /** A path the arguments name that is not opened. */
    struct NotOpened
    {
        /** The full path, as text (bytes that are not UTF-8 as \xNN), shortened when very long. */
        juce::String path;
        juce::String reason;
    };

    struct Resolution
    {
        /** The first existing ".klv" file the arguments name; none when there is none. */
        juce::File project;
        std::vector<NotOpened> notOpened;

        /** For the status line: the first path not opened, why, and how many more; empty when none. */
        juce::String describeNotOpened() const;
    };

    /** arguments: each argument's bytes; relative paths are taken against
        workingDirectory (bytes too). Options ("-...") name nothing. Every path
        besides the project is not opened: later projects, folders, paths too
        long for the system and names that are not UTF-8 text (its text would
        not name the file again, so a save would write another one) are always
        listed; a missing file or one that is no ".klv" only when several paths
        were named (a lone one is passed over without a message). */
    static Resolution resolve (const std::vector<std::string>& arguments, const std::string& workingDirectory);

    /** The arguments of a command line given as one text: blanks and tabs separate
        them, a part in double or single quotes stays whole and loses its quotes. */
    static std::vector<std::string> splitCommandLine (const juce::String& commandLine);

    /** The bytes as text, each byte that is not part of well-formed UTF-8 written as \xNN. */
    static juce::String displayText (const std::string& bytes);

    /** Remembers the file opened at launch and the millisecond counter at that moment;
        windowMs: the time within which a repeat is a duplicate. */
    void rememberLaunch (const juce::File& file, juce::uint32 nowMs, juce::uint32 windowMs = duplicateWindowMs);

    /** A project was opened (an empty file: none): any other than the launch file makes
        the next request for the launch file no repeat, so the launch file is forgotten. */
    void noteOpened (const juce::File& file);

    /** True when file repeats the launch file within the window, with no other project
        opened in between; the launch file is then forgotten, so that the next request
        for it opens it. */
    bool swallowDuplicate (const juce::File& file, juce::uint32 nowMs);

    juce::File getLaunchFile() const { return launchFile; }

private:
    juce::File launchFile;
    juce::uint32 launchTimeMs = 0, windowMs = duplicateWindowMs;
};

} // namespace kalvo
