#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo
{

/** One built-in wave: a factory file that a new Waveform can be given and that a
    saved node refers to by id instead of storing its audio. */
struct WaveLibraryEntry
{
    juce::String id; // the factory file's name
    juce::String displayName;
    juce::File file; // need not exist
    const void* data = nullptr; // built-in bytes, or null; not owned
    int size = 0;
};

/** The factory waves sorted by id, built once on first use. Any thread after the first call. */
const std::vector<WaveLibraryEntry>& getWaveLibrary();

/** The name shown for a factory wave id: its leading number picks a name, else "Wave " + id. */
juce::String getWaveDisplayName (const juce::String& id);

} // namespace kalvo
