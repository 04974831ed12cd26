#include "core/prefs/PreferencesFile.h"

#include "base/AppDataDirectory.h"
#include "base/BoundedXml.h"
#include "base/Logger.h"
#include "base/RegularFile.h"
#include "core/prefs/TextFileWrite.h"

namespace kalvo
{

namespace
{
constexpr juce::int64 maxPreferencesBytes = 4 * 1024 * 1024;
}

juce::File PreferencesFile::getDefaultFile() { return getAppDataDirectory().getChildFile (fileName); }

PreferencesFile::LoadResult PreferencesFile::load (const juce::File& file, const UserPreferences& current)
{
    LoadResult result;
    result.preferences = current;

    if (! file.existsAsFile())
        return result;

    BoundedXml::Limits limits;
    limits.maxFileBytes = maxPreferencesBytes;
    juce::String reason;
    const auto xml = BoundedXml::parseFile (file, limits, reason);

    if (xml == nullptr)
    {
        // Copied only when it is a regular file of a preferences file's size; a
        // pipe or a device in its place would block the copy or fill the disk, so
        // anything else is moved aside instead. The next save writes a fresh file.
        auto aside = file.getSiblingFile (file.getFileName() + damagedSuffix);
        juce::String notCopied;

        if (! RegularFile::copy (file, aside, maxPreferencesBytes, notCopied))
            aside = RegularFile::setAside (file, damagedSuffix);

        const auto kept = aside != juce::File();
        result.outcome = Outcome::damaged;
        result.message = "Preferences file " + file.getFullPathName() + " is damaged (" + reason
                         + "); using the default preferences"
                         + (kept ? ". The damaged file was kept as " + aside.getFullPathName()
                                 : juce::String (". It could not be kept aside"));
        KALVO_LOG_WARN ("%s", result.message.toRawUTF8());
        return result;
    }

    result.outcome = Outcome::loaded;
    result.preferences = UserPreferences::fromXml (*xml, current);
    return result;
}

bool PreferencesFile::save (const juce::File& file, const UserPreferences& preferences)
{
    if (! writeTextFileSafely (file, preferences.toXml()->toString()))
    {
        KALVO_LOG_WARN ("Failed to save preferences to %s", file.getFullPathName().toRawUTF8());
        return false;
    }

    return true;
}

} // namespace kalvo
