#pragma once

#include "core/prefs/UserPreferences.h"

namespace kalvo
{

/** Reads and writes "preferences.xml". A damaged file is not lost: it is
    copied beside itself as "preferences.xml.damaged" before anything can
    overwrite it, the log says so, and the defaults stay. What is no regular
    file of a preferences file's size (a pipe, a link to a device, a huge
    file) is moved there instead, never read. Writes go through the
    crash-safe writer, so a failed save keeps the previous file.
    Any thread; one writer at a time. */
class PreferencesFile
{
public:
    static constexpr const char* fileName = "preferences.xml";
    static constexpr const char* damagedSuffix = ".damaged";

    /** preferences.xml in the application's data folder. */
    static juce::File getDefaultFile();

    enum class Outcome
    {
        missing,
        loaded,
        damaged
    };

    struct LoadResult
    {
        Outcome outcome = Outcome::missing;
        UserPreferences preferences;
        /** For a damaged file: what was wrong and where the copy went. */
        juce::String message;
    };

    /** current: the values a missing attribute keeps (mod panel width, UI scale). */
    static LoadResult load (const juce::File& file, const UserPreferences& current);
    static LoadResult load (const juce::File& file) { return load (file, UserPreferences()); }

    /** Creates the folder when missing; false (and a WARN naming the path) on failure. */
    static bool save (const juce::File& file, const UserPreferences& preferences);
};

} // namespace kalvo
