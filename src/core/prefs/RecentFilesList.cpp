/*
 * Keeps the list of recent projects in memory and moves it to and from a text file, with
 * PortablePaths translating each line. Both adding and loading hold the list to maxEntries.
 */
#include "core/prefs/RecentFilesList.h"

#include "base/Logger.h"
#include "base/RegularFile.h"
#include "core/prefs/TextFileWrite.h"

namespace kalvo
{

void RecentFilesList::add (const juce::File& file)
{
    // Removing first keeps a reopened project from appearing twice, and from pushing out the
    // oldest entry of a full list.
    remove (file);
    files.insert (0, file);

    while (files.size() > maxEntries)
        files.removeLast();
}

bool RecentFilesList::remove (const juce::File& file)
{
    for (int i = files.size(); --i >= 0;)
        if (files.getReference (i).getFullPathName() == file.getFullPathName())
        {
            files.remove (i);
            return true;
        }

    return false;
}

void RecentFilesList::load (const juce::File& recentTxt, const PortablePaths& paths)
{
    // Cleared before any early return, so a missing or refused file leaves no old entries behind.
    files.clear();

    if (! recentTxt.exists())
        return;

    juce::String text, reason;

    if (! RegularFile::readText (recentTxt, maxFileBytes, text, reason))
    {
        KALVO_LOG_WARN ("The recent files list %s is not read: %s", recentTxt.getFullPathName().toRawUTF8(),
                        reason.toRawUTF8());
        return;
    }

    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& line : lines)
    {
        if (files.size() >= maxEntries)
            break;

        // A blank line, or a relative path without a macro, expands to an empty file and is
        // dropped without using up one of the entries.
        const auto file = paths.expand (line.trimEnd());
        if (file != juce::File())
            files.add (file);
    }
}

bool RecentFilesList::save (const juce::File& recentTxt, const PortablePaths& paths) const
{
    juce::StringArray lines;
    for (const auto& file : files)
        lines.add (paths.makePortable (file));

    if (! writeTextFileSafely (recentTxt, lines.joinIntoString ("\n")))
    {
        KALVO_LOG_WARN ("Failed to save recent files list to %s", recentTxt.getFullPathName().toRawUTF8());
        return false;
    }

    return true;
}

} // namespace kalvo
