#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

class CompositionNode;

/** The waves folder and the copy of a user's audio file into it, shared by the
    sample source nodes (Waveform, Slicer, Granular). Message thread. */
struct SampleImport
{
    /** The node's temp folder, else the one nodes built from a saved tree use meanwhile
        (getCurrentNodeTempFolder), else the folder "kalvo_waves" in the system's temporary folder. */
    static juce::File getWavesFolder (const CompositionNode&);

    /** The file name without extension, with '#', '%' and '&' replaced by '_'. */
    static juce::String cleanName (const juce::String& nameWithoutExtension);

    /** Where a file of this cleaned name goes in the folder: the plain name when it is free or
        already holds the same bytes as the source, else the first free or identical
        "name_2", "name_3", ... so that a different file of the same name is never overwritten. */
    static juce::File chooseDestination (const juce::File& folder, const juce::String& cleanedName,
                                         const juce::String& extension, const juce::File& source);

    /** Copies source into the node's waves folder; the copy, or a non-existent file with error set.
        logPrefix starts each log line ("loadAudioFile", "Slicer::loadAudioFile"...). */
    static juce::File importFile (const CompositionNode&, const juce::File& source, const juce::String& logPrefix,
                                  juce::String& error);

    /** Writes bytes to name + ".wav" in the node's waves folder, under the same rule for names. */
    static juce::File importData (const CompositionNode&, const void* data, size_t numBytes, const juce::String& name,
                                  juce::String& error);
};

} // namespace kalvo
