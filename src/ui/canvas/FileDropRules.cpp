/*
 * Sorts dropped paths into kinds by their endings alone, without opening the files, and tells
 * whether a drop holds a usable one.
 */
#include "ui/canvas/FileDropRules.h"

namespace kalvo
{

FileDropRules::Kind FileDropRules::classify (const juce::String& path)
{
    static const juce::StringArray midi { ".mid", ".midi" };
    static const juce::StringArray audio { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg" };
    static const juce::StringArray rex { ".rex", ".rx2" };

    // Compares the end of the whole path: "a.mid.txt" is other, "LOOP.WAV" is audio.
    const auto endsWithOneOf = [&path] (const juce::StringArray& endings)
    {
        for (const auto& e : endings)
            if (path.endsWithIgnoreCase (e))
                return true;

        return false;
    };

    if (endsWithOneOf (midi))
        return Kind::midi;

    if (endsWithOneOf (audio))
        return Kind::audio;

    if (endsWithOneOf (rex))
        return Kind::rexLoop;

    return Kind::other;
}

// Stops at the first match; an empty list gives false.
bool FileDropRules::isInteresting (const juce::StringArray& paths)
{
    for (const auto& p : paths)
        if (classify (p) != Kind::other)
            return true;

    return false;
}

} // namespace kalvo
