#include "core/prefs/PreferencesFile.h"

#include "base/AppDataDirectory.h"
#include "base/BoundedXml.h"
#include "base/Logger.h"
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
        const auto copy = file.getSiblingFile (file.getFileName() + damagedSuffix);
        const auto kept = file.copyFileTo (copy);
        result.outcome = Outcome::damaged;
        result.message = "Preferences file " + file.getFullPathName() + " is damaged (" + reason
                         + "); using the default preferences"
                         + (kept ? ". The damaged file was kept as " + copy.getFullPathName()
                                 : juce::String (". It could not be copied aside"));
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
