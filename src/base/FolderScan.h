#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo
{

/** Files found under a folder of the user's, searched no further than a scan
    of it should go. Links are followed, but a folder already entered (the
    same device and inode, by whatever path) is not entered again, so a link
    to a folder above it ends there instead of going round for ever; the
    search goes at most maxDepth folders down and stops once it has looked at
    maxEntries entries. Any thread. */
namespace FolderScan
{
struct Limits
{
    int maxDepth = 16;
    int maxEntries = 100000;
};

/** A match that cannot be read as a file, and why. */
struct Unreachable
{
    juce::File file;
    juce::String reason;
};

struct Result
{
    /** The matching files, each folder's before those of the folders inside it. */
    juce::Array<juce::File> files;
    /** Why the search stopped early ("it holds more than 100000 entries"); empty when it did not. */
    juce::String cutShort;
    /** Matches that cannot be opened ("it cannot be opened (a link to nothing)",
        "... (a loop of links)") or are not regular files ("the file is a named
        pipe, not a regular file", in RegularFile's words). */
    std::vector<Unreachable> unreachable;
    /** Matches, and folders when recursive, whose names are not UTF-8: left alone,
        since text made of such a name is not the name. Each is named as its bytes
        read in Windows-1252, for messages (no file has that name). */
    juce::Array<juce::File> namesNotUtf8;
};

/** Regular files (or links to them) whose names match the wildcard, in the
    folder and, when recursive, the folders inside it. */
Result findFiles (const juce::File& folder, const juce::String& wildcard, bool recursive, const Limits& = {});
} // namespace FolderScan

} // namespace kalvo
