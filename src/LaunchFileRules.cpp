#include "LaunchFileRules.h"

namespace kalvo
{

juce::File LaunchFileRules::resolveProjectFile (const juce::String& commandLine, const juce::File& workingDirectory)
{
    auto text = commandLine;
    if (text.startsWithChar ('"') || text.startsWithChar ('\''))
    {
        text = text.substring (1);
        if (text.endsWithChar ('"') || text.endsWithChar ('\''))
            text = text.dropLastCharacters (1);
    }
    text = text.trim();

    if (text.isEmpty() || text.startsWithChar ('-'))
        return {};

    const auto file = juce::File::isAbsolutePath (text) ? juce::File (text) : workingDirectory.getChildFile (text);
    if (file.existsAsFile() && file.getFileName().endsWithIgnoreCase (".klv"))
        return file;
    return {};
}

void LaunchFileRules::rememberLaunch (const juce::File& file, juce::uint32 nowMs)
{
    launchFile = file;
    launchTimeMs = nowMs;
}

bool LaunchFileRules::swallowDuplicate (const juce::File& file, juce::uint32 nowMs)
{
    if (launchFile == juce::File() || file != launchFile || (juce::uint32) (nowMs - launchTimeMs) >= duplicateWindowMs)
        return false;

    launchFile = juce::File();
    return true;
}

} // namespace kalvo
