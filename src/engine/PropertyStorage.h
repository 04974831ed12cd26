#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo::engine
{

/** Where the engine keeps its files and settings.

    Settings live in one XML properties file, "Settings.xml" in the preferences
    folder, saved shortly after each change and when the storage is destroyed.
    Message thread only.
*/
class PropertyStorage
{
public:
    explicit PropertyStorage (juce::String applicationName);
    virtual ~PropertyStorage();

    virtual juce::String getApplicationName() { return applicationName; }
    virtual juce::File getAppCacheFolder();
    virtual juce::File getAppPrefsFolder();

    /** "Temporary" inside the cache folder. */
    virtual juce::File getDefaultTemporaryFolder();

    /** The settings file, opened on first use. */
    juce::PropertiesFile& getPropertiesFile();

    juce::var getProperty (const juce::String& key, const juce::var& defaultValue = {});
    void setProperty (const juce::String& key, const juce::var& value);

    /** An XML value; null when missing or unreadable. */
    std::unique_ptr<juce::XmlElement> getXmlProperty (const juce::String& key);
    void setXmlProperty (const juce::String& key, const juce::XmlElement& xml);
    void removeProperty (const juce::String& key);

    /** Writes the settings file now if it has unsaved changes. */
    void flushSettings();

    static constexpr int settingsSaveDelayMs = 2000;

private:
    juce::String applicationName;
    std::unique_ptr<juce::PropertiesFile> propertiesFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyStorage)
};

} // namespace kalvo::engine
