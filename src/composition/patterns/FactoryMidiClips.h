#pragma once

#include "base/FactoryResources.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo
{

class Pattern;

/** One factory MIDI clip for patterns. Its file is named
    "<name>_<category>_<bpm>" (plus ".mid"); further "_" pieces are ignored. */
struct FactoryMidiClip
{
    static constexpr int defaultBpm = 120;

    juce::String name;
    juce::String category = "?"; // "?" when the file name gives none
    int bpm = defaultBpm; // only shown; loading changes no tempo
    juce::String filePath; // the factory file, or empty
    const void* data = nullptr; // built-in bytes, when there are any
    int size = 0;

    /** The file's bytes when filePath is set (empty when unreadable), else a copy
        of the built-in bytes, else empty. */
    juce::MemoryBlock loadData() const;

    /** Name, category and bpm read from a file name without its extension. */
    static FactoryMidiClip fromFileName (const juce::String& fileNameWithoutExtension);
};

/** The catalogue entries of these factory files, sorted by category and then
    name (by code points). Files without a file or built-in bytes are skipped. */
std::vector<FactoryMidiClip> buildFactoryMidiClipList (const std::vector<resources::FactoryFile>& files);

/** The process-wide catalogue of the "pattern_midi" files, built on first use
    and never rebuilt. Any thread. */
const std::vector<FactoryMidiClip>& getFactoryMidiClips();

/** Replaces the target's notes with the clip's, sets its length (whole bars)
    and names it after the clip. False, with the target untouched, when the clip
    cannot be read or parsed. Message thread. */
bool loadFactoryMidiClip (const FactoryMidiClip& clip, Pattern& target);

} // namespace kalvo
