#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kalvo
{

/** The per-plug-in choice of DPI handling for editor windows, kept in
    "KalvoPluginDPI.settings" in the application folder (opened on first use).
    True, the default, means DPI-aware; a file that cannot be read counts as all
    true. Message thread. */
class PluginDpiSettings
{
public:
    /** "dpi_" and the signed 32-bit hash of the description's identifier text. */
    static juce::String keyFor (const juce::PluginDescription&);

    /** Format, name, hex hash of the file-or-identifier and hex plug-in id, joined by "-". */
    static juce::String identifierFor (const juce::PluginDescription&);

    /** h = h * 31 + c over the text's code points, wrapping in 32 bits. */
    static int hashText (const juce::String&);

    static bool isDpiAware (const juce::PluginDescription&);
    /** Stores the choice and saves the file now when it changed. */
    static void setDpiAware (const juce::PluginDescription&, bool aware);

    /** The settings file; tests may point it elsewhere before first use. */
    static juce::File getFile();
    static void setFileForTesting (const juce::File&);

private:
    static juce::PropertiesFile* getProperties();
};

} // namespace kalvo
