/*
 * Turns the factory wave listing into a sorted, cached library that can be searched by id, drawn
 * from at random and read into memory. Lookups return pointers into the cached list, so callers
 * borrow entries and must not free them. Audio bytes are fetched only in readWaveLibraryEntry,
 * where an empty block is the sign of failure.
 */
#include "composition/sampling/WaveLibrary.h"

#include "base/FactoryListCache.h"
#include "base/FactoryResources.h"
#include "base/Logger.h"
#include "base/RegularFile.h"

#include <algorithm>

namespace kalvo
{

namespace
{
/** The largest wave read from the factory folder; its waves are short loops. */
constexpr juce::int64 maxWaveFileBytes = 256 * 1024 * 1024;
} // namespace

juce::String getWaveDisplayName (const juce::String& id)
{
    static const char* const names[] = { "Amber", "Breeze", "Crystal", "Drift", "Echo",
                                         "Frost", "Glaze",  "Haze",    "Ivory" };
    // getIntValue reads leading digits and gives 0 when there are none: "3.wav" becomes "Crystal",
    // while "12.wav" lies past the table and becomes "Wave 12.wav".
    const auto number = id.getIntValue();

    if (number >= 1 && number <= (int) std::size (names))
        return names[number - 1];

    return "Wave " + id;
}

const std::vector<WaveLibraryEntry>& getWaveLibrary()
{
    static FactoryListCache<WaveLibraryEntry> library (
        []
        {
            std::vector<WaveLibraryEntry> entries;

            for (const auto& f : resources::listFiles (resources::Kind::waves))
                entries.push_back ({ f.name, getWaveDisplayName (f.name), f.file, f.builtInData, f.builtInSize });

            // The order is that of text, not of numbers, so "10.wav" sorts before "2.wav".
            std::sort (entries.begin(), entries.end(),
                       [] (const WaveLibraryEntry& a, const WaveLibraryEntry& b) { return a.id.compare (b.id) < 0; });
            return entries;
        });

    return library.get();
}

const WaveLibraryEntry* findWaveLibraryEntry (const juce::String& id)
{
    // Nodes without a library wave carry an empty id, so it must never match an entry.
    if (id.isEmpty())
        return nullptr;

    for (const auto& entry : getWaveLibrary())
        if (entry.id == id)
            return &entry;

    return nullptr;
}

const WaveLibraryEntry* pickRandomWaveLibraryEntry()
{
    const auto& library = getWaveLibrary();

    if (library.empty())
        return nullptr;

    // nextInt gives 0 to size - 1 and needs a positive limit, which the empty check above ensures.
    return &library[(size_t) juce::Random::getSystemRandom().nextInt ((int) library.size())];
}

juce::MemoryBlock readWaveLibraryEntry (const WaveLibraryEntry& entry)
{
    juce::MemoryBlock bytes;

    // The built-in bytes stand in for a file that is not there, never for one that cannot be read.
    if (! entry.file.exists())
    {
        if (entry.data != nullptr && entry.size > 0)
            bytes.append (entry.data, (size_t) entry.size);

        return bytes;
    }

    if (juce::String reason; ! RegularFile::readAll (entry.file, maxWaveFileBytes, bytes, reason))
    {
        KALVO_LOG_WARN ("The library wave %s is not read: %s", entry.file.getFullPathName().toRawUTF8(),
                        reason.toRawUTF8());
        // Drops whatever a failed read may have left, since callers take any bytes as a usable
        // wave.
        bytes.reset();
    }

    return bytes;
}

} // namespace kalvo
