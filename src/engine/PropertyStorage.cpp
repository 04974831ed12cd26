/*
 * Keeps settings in one lazily opened properties file below the user's application data folder.
 * Every read and write goes through getPropertiesFile, which opens the file once; later calls
 * share that object. Changes stay in memory until the save delay, flushSettings or destruction
 * writes them.
 */
#include "engine/PropertyStorage.h"

#include "base/BoundedXml.h"

namespace kalvo::engine
{

PropertyStorage::PropertyStorage (juce::String name) : applicationName (std::move (name)) {}

// Tests the pointer instead of calling getPropertiesFile, which would open a file nobody used and,
// in a destructor, no longer reach an overridden folder method.
PropertyStorage::~PropertyStorage()
{
    if (propertiesFile != nullptr)
        propertiesFile->saveIfNeeded();
}

juce::File PropertyStorage::getAppCacheFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (getApplicationName())
        .getChildFile ("Cache");
}

juce::File PropertyStorage::getAppPrefsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (getApplicationName());
}

juce::File PropertyStorage::getDefaultTemporaryFolder() { return getAppCacheFolder().getChildFile ("Temporary"); }

juce::PropertiesFile& PropertyStorage::getPropertiesFile()
{
    if (propertiesFile == nullptr)
    {
        juce::PropertiesFile::Options options;
        options.millisecondsBeforeSaving = settingsSaveDelayMs;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        const auto file = getAppPrefsFolder().getChildFile ("Settings.xml");
        // Must come before the PropertiesFile is made, since its constructor reads the file.
        BoundedXml::setAsideIfRefused (file);
        propertiesFile = std::make_unique<juce::PropertiesFile> (file, options);
    }

    return *propertiesFile;
}

// A stored value comes back as text whatever type was set: 48000 returns as "48000". The default
// keeps its own type.
juce::var PropertyStorage::getProperty (const juce::String& key, const juce::var& defaultValue)
{
    auto& file = getPropertiesFile();
    return file.containsKey (key) ? juce::var (file.getValue (key)) : defaultValue;
}

void PropertyStorage::setProperty (const juce::String& key, const juce::var& value)
{
    getPropertiesFile().setValue (key, value);
}

std::unique_ptr<juce::XmlElement> PropertyStorage::getXmlProperty (const juce::String& key)
{
    return getPropertiesFile().getXmlValue (key);
}

void PropertyStorage::setXmlProperty (const juce::String& key, const juce::XmlElement& xml)
{
    getPropertiesFile().setValue (key, &xml);
}

void PropertyStorage::removeProperty (const juce::String& key) { getPropertiesFile().removeValue (key); }

// Opens the file if nothing has used it yet.
void PropertyStorage::flushSettings() { getPropertiesFile().saveIfNeeded(); }

} // namespace kalvo::engine
