#pragma once

#include "core/prefs/PortablePaths.h"

namespace kalvo
{

/** The recently opened projects, newest first, at most maxEntries. Stored in
    "recent.txt" as portable paths, one a line, joined by single line feeds;
    blank lines are skipped on reading. Message thread. */
class RecentFilesList
{
public:
    static constexpr int maxEntries = 10;
    static constexpr const char* fileName = "recent.txt";
    /** A longer "recent.txt" (or one that is not a regular file) is not read. */
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;

    /** Moves the file to the front (an entry with the same path text goes), then trims. */
    void add (const juce::File& file);
    /** Removes the entry with exactly this path; false when there was none. */
    bool remove (const juce::File& file);
    void clear() { files.clear(); }

    const juce::Array<juce::File>& getFiles() const noexcept { return files; }
    int size() const noexcept { return files.size(); }

    /** Replaces the list with the file's entries; a missing file gives an empty
        list, and so does one that is refused (with a WARN saying why). */
    void load (const juce::File& recentTxt, const PortablePaths& paths);
    /** Writes the list through the crash-safe writer; false and a WARN on failure. */
    bool save (const juce::File& recentTxt, const PortablePaths& paths) const;

private:
    juce::Array<juce::File> files;
};

} // namespace kalvo
