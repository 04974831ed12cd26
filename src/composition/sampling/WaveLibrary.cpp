#include "composition/sampling/WaveLibrary.h"

#include "base/FactoryResources.h"

#include <algorithm>

namespace kalvo
{

juce::String getWaveDisplayName (const juce::String& id)
{
    static const char* const names[] = { "Amber", "Breeze", "Crystal", "Drift", "Echo",
                                         "Frost", "Glaze",  "Haze",    "Ivory" };
    const auto number = id.getIntValue();

    if (number >= 1 && number <= (int) std::size (names))
        return names[number - 1];

    return "Wave " + id;
}

const std::vector<WaveLibraryEntry>& getWaveLibrary()
{
    static const std::vector<WaveLibraryEntry> library = []
    {
        std::vector<WaveLibraryEntry> entries;

        for (const auto& f : resources::listFiles (resources::Kind::waves))
            entries.push_back ({ f.name, getWaveDisplayName (f.name), f.file, f.builtInData, f.builtInSize });

        std::sort (entries.begin(), entries.end(),
                   [] (const WaveLibraryEntry& a, const WaveLibraryEntry& b) { return a.id.compare (b.id) < 0; });
        return entries;
    }();

    return library;
}

const WaveLibraryEntry* findWaveLibraryEntry (const juce::String& id)
{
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

    return &library[(size_t) juce::Random::getSystemRandom().nextInt ((int) library.size())];
}

juce::MemoryBlock readWaveLibraryEntry (const WaveLibraryEntry& entry)
{
    juce::MemoryBlock bytes;

    if (entry.file.existsAsFile() && entry.file.loadFileAsData (bytes) && bytes.getSize() > 0)
        return bytes;

    bytes.reset();

    if (entry.data != nullptr && entry.size > 0)
        bytes.append (entry.data, (size_t) entry.size);

    return bytes;
}

} // namespace kalvo
