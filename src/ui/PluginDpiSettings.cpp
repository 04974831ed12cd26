/*
 * Stores one DPI flag per plug-in in a settings file that is opened on first use and then kept
 * open. A description becomes an identifier text, its hash becomes the key, and the flag is read
 * or written under that key.
 */
#include "ui/PluginDpiSettings.h"

#include "base/AppDataDirectory.h"
#include "base/BoundedXml.h"

namespace kalvo
{

namespace
{
juce::File& fileOverride()
{
    static juce::File file;
    return file;
}

std::unique_ptr<juce::PropertiesFile>& properties()
{
    static std::unique_ptr<juce::PropertiesFile> file;
    return file;
}

juce::String hex (int value) { return juce::String::toHexString ((juce::uint32) value); }
} // namespace

juce::File PluginDpiSettings::getFile()
{
    return fileOverride() != juce::File() ? fileOverride()
                                          : getAppDataDirectory().getChildFile ("KalvoPluginDPI.settings");
}

// Closing the open file makes the next getProperties call open the new one.
void PluginDpiSettings::setFileForTesting (const juce::File& file)
{
    fileOverride() = file;
    properties().reset();
}

juce::PropertiesFile* PluginDpiSettings::getProperties()
{
    if (properties() == nullptr)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // A negative delay turns off JUCE's timed saving, so setDpiAware has to save by itself.
        options.millisecondsBeforeSaving = -1;
        // Must happen before PropertiesFile opens the same path and reads it.
        BoundedXml::setAsideIfRefused (getFile());
        properties() = std::make_unique<juce::PropertiesFile> (getFile(), options);
    }

    return properties().get();
}

int PluginDpiSettings::hashText (const juce::String& text)
{
    // Unsigned arithmetic wraps by definition, where signed overflow would be undefined. "ab"
    // gives 97 * 31 + 98 = 3105; large values turn negative in the final cast.
    juce::uint32 hash = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        hash = hash * 31u + (juce::uint32) p.getAndAdvance();

    return (int) hash;
}

// Stored keys depend on this exact text, so changing its format or the hash would lose every saved
// choice.
juce::String PluginDpiSettings::identifierFor (const juce::PluginDescription& d)
{
    return d.pluginFormatName + "-" + d.name + "-" + hex (hashText (d.fileOrIdentifier)) + "-" + hex (d.uniqueId);
}

juce::String PluginDpiSettings::keyFor (const juce::PluginDescription& d)
{
    return "dpi_" + juce::String (hashText (identifierFor (d)));
}

bool PluginDpiSettings::isDpiAware (const juce::PluginDescription& d)
{
    return getProperties()->getBoolValue (keyFor (d), true);
}

void PluginDpiSettings::setDpiAware (const juce::PluginDescription& d, bool aware)
{
    auto* file = getProperties();

    // The key test matters for the default: true for an unknown plug-in equals the fallback value
    // but is still written.
    if (file->getBoolValue (keyFor (d), true) == aware && file->containsKey (keyFor (d)))
        return;

    file->setValue (keyFor (d), aware);
    file->saveIfNeeded();
}

} // namespace kalvo
