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

/** The factory waves sorted by id, built on first use and again once the factory listings
    change (a content folder chosen); entries stay valid. Any thread. */
const std::vector<WaveLibraryEntry>& getWaveLibrary();

/** The name shown for a factory wave id: its leading number picks a name, else "Wave " + id. */
juce::String getWaveDisplayName (const juce::String& id);

/** The library entry with this id, or null. */
const WaveLibraryEntry* findWaveLibraryEntry (const juce::String& id);

/** A library entry drawn with JUCE's system random generator, or null when the library is empty. */
const WaveLibraryEntry* pickRandomWaveLibraryEntry();

/** The entry's audio file bytes: its file when present, else its built-in data; empty when neither,
    and when the file is there but cannot be read (a warning says why). */
juce::MemoryBlock readWaveLibraryEntry (const WaveLibraryEntry&);

} // namespace kalvo
