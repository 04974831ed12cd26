/*
 * Turns the arguments of a launch into at most one project to open plus a list of refusals with
 * reasons, and recognises a request that merely repeats the launch. A command line held as one
 * text is first split into arguments; resolving then makes each path absolute and tests it as raw
 * bytes before asking the file system about it. Refused paths are stored as shortened display
 * text, from which the status line is built. The repeat check is separate state: it holds one
 * launch file with its time and window, and is disarmed by clearing that file.
 */
#include "LaunchFileRules.h"

#include "base/Utf8Text.h"

#include <climits>

namespace kalvo
{

namespace
{
constexpr int maxShownPathChars = 300, maxShownNameChars = 60;

juce::String shortened (const juce::String& text, int maxChars)
{
    // The three dots count towards the limit: at 300, a longer text keeps 297 characters.
    return text.length() <= maxChars ? text : text.substring (0, maxChars - 3) + "...";
}

/** Longer than the system takes: the whole path, or one of its names. */
bool isTooLong (const std::string& absolutePath)
{
    // PATH_MAX counts the terminating zero byte, so a path of exactly that many bytes is already
    // too long, whereas NAME_MAX below does not and a name may reach it. Both limits are in bytes,
    // so an accented letter can use up two.
    if (absolutePath.size() >= PATH_MAX)
        return true;

    size_t start = 0;
    for (;;)
    {
        const auto end = absolutePath.find ('/', start);
        if ((end == std::string::npos ? absolutePath.size() : end) - start > NAME_MAX)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}
} // namespace

juce::String LaunchFileRules::displayText (const std::string& bytes)
{
    juce::String text;
    size_t i = 0;

    while (i < bytes.size())
    {
        // The longest well-formed sequence that starts here, else one stray byte.
        size_t length = 0;
        // Lengths are tried from one byte up and the first that passes ends the loop. For the
        // bytes C3 A9, one byte fails and two pass, so both are taken together as one character.
        for (size_t n = 1; n <= 4 && i + n <= bytes.size() && length == 0; ++n)
            if (isWellFormedUtf8 (bytes.data() + i, n))
                length = n;

        if (length == 0)
        {
            // The cast through unsigned char keeps a byte above 7F from turning negative and
            // printing as eight hex digits; FF comes out as \xFF and 05 as \x05.
            text << "\\x"
                 << juce::String::toHexString ((int) (unsigned char) bytes[i]).toUpperCase().paddedLeft ('0', 2);
            ++i;
        }
        else
        {
            text << juce::String::fromUTF8 (bytes.data() + i, (int) length);
            i += length;
        }
    }

    return text;
}

std::vector<std::string> LaunchFileRules::splitCommandLine (const juce::String& commandLine)
{
    juce::StringArray tokens;
    // The tokeniser leaves the quotes in the token, so the loop below strips one matching outer
    // pair. An argument that is just "" becomes empty and is dropped.
    tokens.addTokens (commandLine, " \t\r\n", "\"'");

    std::vector<std::string> arguments;
    for (auto token : tokens)
    {
        if (token.length() >= 2 && (token[0] == '"' || token[0] == '\'') && token.getLastCharacter() == token[0])
            token = token.substring (1, token.length() - 1);
        if (token.isNotEmpty())
            arguments.push_back (token.toStdString());
    }
    return arguments;
}

LaunchFileRules::Resolution LaunchFileRules::resolve (const std::vector<std::string>& arguments,
                                                      const std::string& workingDirectory)
{
    std::vector<std::string> paths;
    for (const auto& argument : arguments)
        if (! argument.empty() && argument[0] != '-')
            paths.push_back (argument);

    Resolution resolution;
    // Counted before any path is checked, so a missing file beside a good project is still
    // reported.
    const auto several = paths.size() > 1;

    for (const auto& path : paths)
    {
        // Empty arguments were filtered out above, which makes reading the first character valid.
        // The checks that follow see the joined path, so a working directory that is not UTF-8
        // also refuses the relative paths under it.
        const auto absolute = path[0] == '/' ? path : workingDirectory + "/" + path;
        const auto notOpened = [&] (const juce::String& reason) {
            resolution.notOpened.push_back ({ shortened (displayText (absolute), maxShownPathChars), reason });
        };

        if (! isWellFormedUtf8 (absolute.data(), absolute.size()))
        {
            notOpened ("its name is not UTF-8 text; rename it to open it");
            continue;
        }

        if (isTooLong (absolute))
        {
            notOpened ("the path is too long");
            continue;
        }

        const juce::File file (juce::String::fromUTF8 (absolute.data(), (int) absolute.size()));

        if (file.isDirectory())
            notOpened ("it is a folder, not a project file");
        else if (! file.existsAsFile() || ! file.getFileName().endsWithIgnoreCase (".klv"))
        {
            if (several)
                notOpened (file.exists() ? "it is not a Kalvo project (.klv)" : "there is no such file");
        }
        else if (resolution.project != juce::File())
            notOpened ("one project opens at a time");
        else
            resolution.project = file;
    }

    return resolution;
}

juce::String LaunchFileRules::Resolution::describeNotOpened() const
{
    if (notOpened.empty())
        return {};

    const auto& first = notOpened.front();
    auto text = "Not opened: " + shortened (first.path.fromLastOccurrenceOf ("/", false, false), maxShownNameChars)
                + " (" + first.reason + ")";
    if (notOpened.size() > 1)
        text << " and " << (int) notOpened.size() - 1 << " more";
    return text;
}

void LaunchFileRules::rememberLaunch (const juce::File& file, juce::uint32 nowMs, juce::uint32 window)
{
    launchFile = file;
    launchTimeMs = nowMs;
    windowMs = window;
}

void LaunchFileRules::noteOpened (const juce::File& file)
{
    if (file != juce::File() && file != launchFile)
        launchFile = juce::File();
}

bool LaunchFileRules::swallowDuplicate (const juce::File& file, juce::uint32 nowMs)
{
    // The empty test comes first so that an empty request cannot match an empty launch file. The
    // unsigned difference stays right when the millisecond counter wraps: launched 500 ms before
    // the wrap and asked 500 ms after it gives 1000. A difference equal to the window is no longer
    // a repeat.
    if (launchFile == juce::File() || file != launchFile || (juce::uint32) (nowMs - launchTimeMs) >= windowMs)
        return false;

    launchFile = juce::File();
    return true;
}

} // namespace kalvo
