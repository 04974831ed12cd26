/*
 * Searches a folder breadth first with a queue of folders still to visit, each with its depth.
 * Every entry is counted, checked for a readable name, looked up with stat and then queued as a
 * folder, kept as a match or reported as unreachable. The device and inode of each folder met are
 * remembered, which ends loops of links, and the two limits bound the rest.
 */
#include "base/FolderScan.h"

#include "base/BoundedXml.h"
#include "base/RegularFile.h"
#include "base/Utf8Text.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <fnmatch.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace kalvo::FolderScan
{

namespace
{
using FolderId = std::pair<dev_t, ino_t>;

bool statOf (const juce::File& file, struct stat& info)
{
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

juce::String whyNotOpened (int error)
{
    if (error == ENOENT)
        return "it cannot be opened (a link to nothing)";
    if (error == ELOOP)
        return "it cannot be opened (a loop of links)";
    if (error == EACCES)
        return "it cannot be opened (no permission to reach it)";
    return "it cannot be opened (" + juce::String (std::strerror (error)).toLowerCase() + ")";
}
} // namespace

// A start folder that is missing or not a directory gives an empty result with no reason in it,
// just like an empty folder.
Result findFiles (const juce::File& folder, const juce::String& wildcard, bool recursive, const Limits& limits)
{
    Result result;
    struct stat info;

    if (! statOf (folder, info) || ! S_ISDIR (info.st_mode))
        return result;

    // The start folder is entered from the outset, so a link back to it is not followed.
    std::set<FolderId> entered { { info.st_dev, info.st_ino } };
    std::deque<std::pair<juce::File, int>> toSearch { { folder, 0 } };
    const auto ignoreCase = ! juce::File::areFileNamesCaseSensitive();
    int entries = 0;

    while (! toSearch.empty())
    {
        const auto [current, depth] = toSearch.front();
        toSearch.pop_front();

        for (const auto& entry : juce::RangedDirectoryIterator (
                 current, false, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::yes))
        {
            // Counts entries of all folders together, matching or not. Going over the limit ends
            // the whole search, but what was found so far is returned.
            if (++entries > limits.maxEntries)
            {
                result.cutShort = "it holds more than " + juce::String (limits.maxEntries) + " entries";
                return result;
            }

            const auto file = entry.getFile();

            // JUCE keeps such a name's bytes, but reads it as other characters: it would not even match.
            if (const auto* path = file.getFullPathName().toRawUTF8(); ! isWellFormedUtf8 (path, std::strlen (path)))
            {
                const auto* name = std::strrchr (path, '/');
                const auto isFolder = ::stat (path, &info) == 0 && S_ISDIR (info.st_mode);

                // Matches the raw bytes of the name with fnmatch, since JUCE's own matching would
                // see other characters. A folder counts whatever its name when recursive, because
                // its contents are being left out.
                if ((isFolder && recursive)
                    || ::fnmatch (wildcard.toRawUTF8(), name != nullptr ? name + 1 : path,
                                  ignoreCase ? FNM_CASEFOLD : 0)
                           == 0)
                    result.namesNotUtf8.add (juce::File (BoundedXml::textOf (path, std::strlen (path))));

                continue;
            }

            const auto matches = [&] { return file.getFileName().matchesWildcard (wildcard, ignoreCase); };

            if (const auto error = statOf (file, info) ? 0 : errno; error != 0)
            {
                if (matches())
                    result.unreachable.push_back ({ file, whyNotOpened (error) });

                continue;
            }

            if (S_ISDIR (info.st_mode))
            {
                // Folders are followed whatever the wildcard says. As the search is breadth first,
                // a folder is first met at its smallest depth, so marking it here cannot hide a
                // shorter way to it.
                if (! recursive || ! entered.insert ({ info.st_dev, info.st_ino }).second)
                    continue;

                // The start folder has depth 0, so with maxDepth 16 a folder at depth 16 is
                // searched and those inside it are not. Only that branch stops; the other queued
                // folders are still visited.
                if (depth + 1 > limits.maxDepth)
                {
                    if (result.cutShort.isEmpty())
                        result.cutShort = "its folders go deeper than " + juce::String (limits.maxDepth) + " levels";
                    continue;
                }

                toSearch.push_back ({ file, depth + 1 });
            }
            else if (matches())
            {
                if (S_ISREG (info.st_mode))
                    result.files.add (file);
                else
                    result.unreachable.push_back ({ file, RegularFile::checkReadable (file, -1) });
            }
        }
    }

    return result;
}

} // namespace kalvo::FolderScan
