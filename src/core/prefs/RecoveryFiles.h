#pragma once

#include "core/prefs/PortablePaths.h"

#include <vector>

namespace kalvo
{

/** The recovery folder: a copy of the open project written while the user
    works, named after the project's file, with a small ".origin" note beside
    it that says which project it belongs to. The copy is removed when the
    project is saved, replaced or closed normally, so one that is still there
    at start-up was left by a run that ended without closing.
    Message thread (writes go through the crash-safe writer). */
class RecoveryFiles
{
public:
    static constexpr const char* folderName = "recovery";
    static constexpr const char* extension = ".klv.recovery";
    static constexpr const char* untitledName = "untitled.klv.recovery";
    static constexpr const char* originSuffix = ".origin";
    /** A longer origin note (or one that is not a regular file) is not read: the copy counts as untitled. */
    static constexpr juce::int64 maxOriginBytes = 64 * 1024;

    /** The "recovery" folder of the application's data folder. */
    static juce::File getDefaultFolder();

    explicit RecoveryFiles (juce::File folder);

    /** The lower-case hex form of the 64-bit string hash (h = h * 101 + code point). */
    static juce::String hashName (const juce::String& text);

    /** The recovery file of a project: untitled without an existing file; else
        the hash of its portable path, or of its full path when only that one exists. */
    juce::File fileFor (const juce::File& projectFile, const PortablePaths& paths) const;

    /** Writes the project text and its origin (the project's portable path, empty when untitled). */
    bool write (const juce::File& recoveryFile, const juce::String& projectText, const juce::File& projectFile,
                const PortablePaths& paths) const;

    /** Deletes the file and its origin note. */
    static void discard (const juce::File& recoveryFile);

    struct Pending
    {
        juce::File recoveryFile;
        /** The project it belongs to; none for an untitled one. */
        juce::File projectFile;
        juce::Time written;
    };

    /** Every recovery file in the folder that is a regular file, newest first. */
    std::vector<Pending> findPending (const PortablePaths& paths) const;

    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::File folder;
};

} // namespace kalvo
