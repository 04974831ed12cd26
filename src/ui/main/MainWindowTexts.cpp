/*
 * Composes the texts of the window title and status messages. The functions keep no state; the two
 * load messages share one helper for samples that could not be restored.
 */
#include "ui/main/MainWindowTexts.h"

#include "base/AppDataDirectory.h"

namespace kalvo
{

// The project name appears only if its file exists on disk, so a new project shows just name and
// version, plus the star when unsaved.
juce::String MainWindowTexts::windowTitle (const juce::File& projectFile, bool unsavedChanges)
{
    auto title = juce::String (applicationDisplayName) + " v" + applicationVersion;

    if (projectFile.existsAsFile())
        title << " - " << projectFile.getFileNameWithoutExtension();

    if (unsavedChanges)
        title << " *";

    return title;
}

juce::String MainWindowTexts::cpuReadout (double cpuLoad)
{
    // The load is a fraction and is not limited: 0.256 gives "CPU 26%", 1.2 gives "CPU 120%".
    return "CPU " + juce::String (juce::roundToInt ((float) cpuLoad * 100.0f)) + "%";
}

juce::String MainWindowTexts::audioInitFailedStatus (const juce::String& reason)
{
    return "Audio init failed (" + reason + ")  -  open File > Audio Settings";
}

namespace
{
// Brings its own separator and is empty for counts below 1, so callers can append it
// unconditionally.
juce::String unrestoredSamplesText (int unrestoredSamples)
{
    if (unrestoredSamples < 1)
        return {};

    return "  -  " + juce::String (unrestoredSamples) + " sample" + (unrestoredSamples == 1 ? "" : "s")
           + " could not be restored";
}
} // namespace

juce::String MainWindowTexts::importedPatchStatus (int numNodes, int unrestoredSamples)
{
    return "Imported " + juce::String (numNodes) + " nodes from patch" + unrestoredSamplesText (unrestoredSamples);
}

juce::String MainWindowTexts::loadedStatus (const juce::String& fileName, int unrestoredSamples,
                                            const juce::StringArray& missingPlugins, bool oscOpenToTheNetwork)
{
    auto text = "Loaded: " + fileName + unrestoredSamplesText (unrestoredSamples);

    // Two missing plug-ins A and B add "2 plug-ins could not be found (A, B)".
    if (! missingPlugins.isEmpty())
        text << "  -  " << missingPlugins.size() << " plug-in" << (missingPlugins.size() == 1 ? "" : "s")
             << " could not be found (" << missingPlugins.joinIntoString (", ") << ")";

    if (oscOpenToTheNetwork)
        text << "  -  " << oscOpenToTheNetworkWarning;

    return text;
}

} // namespace kalvo
