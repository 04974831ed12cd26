/*
 * Turns factory drum files into a sorted list of entries and loads a chosen entry into a rhythm.
 * Building the list takes kit and tempo from the file names alone. The bytes are fetched when
 * loadFactoryDrumPattern runs: it parses them into a temporary pattern and passes that to the
 * rhythm.
 */
#include "composition/patterns/FactoryDrumPatterns.h"

#include "base/FactoryListCache.h"
#include "base/RegularFile.h"
#include "composition/io/MidiImporter.h"
#include "composition/patterns/Rhythm.h"

#include <algorithm>

namespace kalvo
{

namespace
{
/** The largest drum pattern file read; factory patterns are a few kilobytes. */
constexpr juce::int64 maxFactoryPatternBytes = 16 * 1024 * 1024;
} // namespace

juce::String drumKitName (int kit)
{
    static const char* const names[] { "Cardboard",   "Tinfoil",   "Ratchet",    "Moonrock",   "Soapbox",
                                       "Tungsten",    "Plywood",   "Sawdust",    "Peppercorn", "Matchstick",
                                       "Gravel",      "Corkboard", "Bubblewrap", "Sandcastle", "Bottlecap",
                                       "Thumbtack",   "Driftwood", "Clockwork",  "Dustpan",    "Fishbone",
                                       "Switchblade", "Gaffer",    "Crowbar",    "Slingshot",  "Trapdoor" };

    // Kits count from 1 and the array from 0: kit 7 reads names[6], "Plywood", while 0 and 26 fall
    // through to "Kit 0" and "Kit 26".
    if (kit >= 1 && kit <= (int) std::size (names))
        return names[kit - 1];

    return "Kit " + juce::String (kit);
}

juce::MemoryBlock DrumPatternInfo::loadData() const
{
    juce::MemoryBlock bytes;

    if (file.existsAsFile())
    {
        // A failed read must leave the block empty, since callers take empty as failure. The
        // built-in bytes are not tried then, because an existing file has already decided the
        // branch.
        if (juce::String reason; ! RegularFile::readAll (file, maxFactoryPatternBytes, bytes, reason))
            bytes.reset();
    }
    else if (builtInData != nullptr && builtInSize > 0)
    {
        bytes.append (builtInData, (size_t) builtInSize);
    }

    return bytes;
}

DrumPatternInfo DrumPatternInfo::fromFileName (const juce::String& fileName)
{
    DrumPatternInfo info;
    const auto pieces = juce::StringArray::fromTokens (fileName, "_", "");

    if (pieces.size() < 4)
    {
        // Too few pieces: the entry keeps kit 0 and the default tempo, so it sorts ahead of kit 1.
        info.displayName = fileName;
        return info;
    }

    info.kitIndex = pieces[2].getIntValue();
    info.bpm = pieces[3].getIntValue();

    // getIntValue gives 0 for text that does not start with a number, so such a tempo becomes 120.
    if (info.bpm <= 0)
        info.bpm = defaultBpm;

    info.displayName = drumKitName (info.kitIndex) + " (" + juce::String (info.bpm) + " BPM)";
    return info;
}

std::vector<DrumPatternInfo> buildFactoryDrumPatternList (const std::vector<resources::FactoryFile>& files)
{
    std::vector<DrumPatternInfo> entries;

    for (const auto& file : files)
    {
        if (! file.file.existsAsFile() && ! (file.builtInData != nullptr && file.builtInSize > 0))
            continue;

        auto info = DrumPatternInfo::fromFileName (file.name);
        info.file = file.file;
        info.builtInData = file.builtInData;
        info.builtInSize = file.builtInSize;
        entries.push_back (info);
    }

    // Kit 7 at 95 comes before kit 7 at 120, and both before kit 8.
    std::sort (entries.begin(), entries.end(),
               [] (const DrumPatternInfo& a, const DrumPatternInfo& b)
               { return a.kitIndex != b.kitIndex ? a.kitIndex < b.kitIndex : a.bpm < b.bpm; });

    return entries;
}

const std::vector<DrumPatternInfo>& getFactoryDrumPatterns()
{
    static FactoryListCache<DrumPatternInfo> entries (
        [] { return buildFactoryDrumPatternList (resources::listFiles (resources::Kind::drumMidi)); });
    return entries.get();
}

bool loadFactoryDrumPattern (const DrumPatternInfo& entry, Rhythm& rhythm)
{
    const auto bytes = entry.loadData();

    if (bytes.isEmpty())
        return false;

    // Parsing finishes before the rhythm is touched, which is what keeps it unchanged on failure.
    const auto pattern = MidiImporter::importDataIntoPattern (bytes.getData(), bytes.getSize(), entry.displayName);

    if (pattern == nullptr)
        return false;

    rhythm.importNotes (*pattern);
    rhythm.setName (entry.displayName);
    return true;
}

} // namespace kalvo
