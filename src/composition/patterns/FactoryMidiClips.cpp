/*
 * Lists the factory MIDI clips and loads one into a pattern. Names are split into name, category
 * and tempo for the sorted list, while the MIDI bytes wait until loadFactoryMidiClip fetches and
 * parses them. The target pattern is changed only after parsing has succeeded.
 */
#include "composition/patterns/FactoryMidiClips.h"

#include "base/FactoryListCache.h"
#include "base/RegularFile.h"
#include "composition/io/MidiImporter.h"
#include "composition/patterns/Pattern.h"

#include <algorithm>

namespace kalvo
{

namespace
{
/** The largest clip file read; factory clips are a few kilobytes. */
constexpr juce::int64 maxFactoryClipBytes = 16 * 1024 * 1024;
} // namespace

juce::MemoryBlock FactoryMidiClip::loadData() const
{
    juce::MemoryBlock bytes;

    if (filePath.isNotEmpty())
    {
        // A set path decides the source for good: when the read fails the result is empty, even if
        // the clip also has built-in bytes.
        if (juce::String reason; ! RegularFile::readAll (juce::File (filePath), maxFactoryClipBytes, bytes, reason))
            bytes.reset();
    }
    else if (data != nullptr && size > 0)
    {
        bytes.append (data, (size_t) size);
    }

    return bytes;
}

FactoryMidiClip FactoryMidiClip::fromFileName (const juce::String& fileName)
{
    FactoryMidiClip clip;
    const auto tokens = juce::StringArray::fromTokens (fileName, "_", "");

    // "Dusk_Bass_95" gives name Dusk, category Bass and 95 bpm; with fewer than three pieces the
    // whole file name becomes the name and the other defaults stay.
    if (tokens.size() >= 3)
    {
        clip.name = tokens[0];
        clip.category = tokens[1];
        clip.bpm = tokens[2].getIntValue();

        if (clip.bpm <= 0)
            clip.bpm = defaultBpm;
    }
    else
    {
        clip.name = fileName;
    }

    return clip;
}

std::vector<FactoryMidiClip> buildFactoryMidiClipList (const std::vector<resources::FactoryFile>& files)
{
    std::vector<FactoryMidiClip> clips;

    for (const auto& file : files)
    {
        const auto hasBuiltInBytes = file.builtInData != nullptr && file.builtInSize > 0;

        // Only an empty File counts as having no file. Existence is not checked here, so an
        // unreadable path shows up later as empty data.
        if (file.file == juce::File() && ! hasBuiltInBytes)
            continue;

        auto clip = FactoryMidiClip::fromFileName (file.name);
        clip.filePath = file.file.getFullPathName();
        clip.data = file.builtInData;
        clip.size = file.builtInSize;
        clips.push_back (clip);
    }

    std::sort (clips.begin(), clips.end(),
               [] (const FactoryMidiClip& a, const FactoryMidiClip& b)
               {
                   if (const auto byCategory = a.category.compare (b.category); byCategory != 0)
                       return byCategory < 0;

                   return a.name.compare (b.name) < 0;
               });

    return clips;
}

const std::vector<FactoryMidiClip>& getFactoryMidiClips()
{
    static FactoryListCache<FactoryMidiClip> clips (
        [] { return buildFactoryMidiClipList (resources::listFiles (resources::Kind::patternMidi)); });
    return clips.get();
}

bool loadFactoryMidiClip (const FactoryMidiClip& clip, Pattern& target)
{
    const auto bytes = clip.loadData();

    if (bytes.isEmpty())
        return false;

    const auto clipPattern = MidiImporter::importDataIntoPattern (bytes.getData(), bytes.getSize(), clip.name);

    if (clipPattern == nullptr)
        return false;

    // A reference into clipPattern, which has to stay alive until the notes and length are copied.
    const auto& source = clipPattern->getActiveStateData();

    {
        // One lock spans all three changes, so the clock cannot play the cleared list or the new
        // notes with the old length. clearNotes and addNotes take the same lock again inside it.
        const CompositionNode::ScopedGraphLock sl (target);
        target.clearNotes();
        target.addNotes (source.notes);
        target.getActiveStateData().length = std::max (source.length, MidiImporter::minNoteBeats);
    }

    target.setName (clip.name);
    return true;
}

} // namespace kalvo
