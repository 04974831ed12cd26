#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** The texts the main window's 2 Hz timer shows: the window title, the CPU
    readout and the one-time report of a failed audio start; and the status of
    a loaded project or an imported patch. Pure functions. */
struct MainWindowTexts
{
    /** "Kalvo v1.3.2", then " - " and the file's name without extension when it
        exists as a file, then " *" when there are unsaved changes. */
    static juce::String windowTitle (const juce::File& projectFile, bool unsavedChanges);

    /** "CPU 13%" for a load of 0.126 (a fraction of one). */
    static juce::String cpuReadout (double cpuLoad);

    /** The status text of a failed audio start, with the engine host's reason. */
    static juce::String audioInitFailedStatus (const juce::String& reason);

    /** "Loaded: song.klv", then "  -  2 samples could not be restored" and
        "  -  1 plug-in could not be found (Name)" for what the load could not bring back,
        and the warning when the project opened OSC to the network. */
    static juce::String loadedStatus (const juce::String& fileName, int unrestoredSamples,
                                      const juce::StringArray& missingPlugins, bool oscOpenToTheNetwork = false);

    /** What every computer on the network may do while OSC listens on all interfaces. */
    static constexpr const char* oscOpenToTheNetworkWarning =
        "OSC listens on all network interfaces: any computer on the network can send play, stop, tempo and "
        "scene commands";

    /** "Imported 3 nodes from patch", then "  -  1 sample could not be restored" as for a load. */
    static juce::String importedPatchStatus (int numNodes, int unrestoredSamples);
};

} // namespace kalvo
