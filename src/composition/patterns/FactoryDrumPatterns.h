#pragma once

#include "base/FactoryResources.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo
{

class Rhythm;

/** One factory drum pattern. Its file is named "<any>_<any>_<kit>_<bpm>"
    (plus ".mid"), e.g. drums_funk_07_95, listed as "Plywood (95 BPM)". */
struct DrumPatternInfo
{
    static constexpr int defaultBpm = 120;

    juce::String displayName; // menus; also the name a loading rhythm takes
    int kitIndex = 0; // 0 when the name has no kit part
    int bpm = defaultBpm;
    juce::File file;
    const void* builtInData = nullptr;
    int builtInSize = 0;

    /** The file's bytes when it exists, else a copy of the built-in bytes, else empty. */
    juce::MemoryBlock loadData() const;

    /** Kit, tempo and display name read from a file name without its extension. */
    static DrumPatternInfo fromFileName (const juce::String& fileNameWithoutExtension);
};

/** The name of a factory drum kit, 1..25; "Kit <n>" for any other number. */
juce::String drumKitName (int kit);

/** The entries of these factory files, sorted by kit and then tempo. Files that
    neither exist nor have built-in bytes are skipped. */
std::vector<DrumPatternInfo> buildFactoryDrumPatternList (const std::vector<resources::FactoryFile>& files);

/** The process-wide list of the "drum_midi" files, built on first use and never
    rebuilt. Any thread. */
const std::vector<DrumPatternInfo>& getFactoryDrumPatterns();

/** Fills the rhythm's active state from the entry and names the rhythm after it.
    False, with the rhythm unchanged, when the entry has no bytes or they do not
    parse. Message thread. */
bool loadFactoryDrumPattern (const DrumPatternInfo& entry, Rhythm& rhythm);

} // namespace kalvo
