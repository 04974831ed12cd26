// The song document of a project file ("SongDocument" and everything in it:
// sections, parts, recipes with captured graphs and samples, clips, packed
// and legacy MIDI of the performances, automation lanes). The input is read
// as XML text into a document; a read that succeeds must give a document
// whose invariants hold and whose saved tree reads back to the same tree, and
// a few edits on it must keep the invariants. Nothing may crash or hang.
#include "base/BoundedXml.h"
#include "base/SampleStateIO.h"
#include "song/document/SongDocument.h"
#include "song/document/SongTime.h"

#include <cstdlib>
#include <set>

using namespace kalvo;
using namespace kalvo::song;

namespace
{
/** A private sample store for the run: recipes and performances may import audio. */
struct Environment
{
    Environment()
    {
        folder.createDirectory();
        setenv (SampleStateIO::storeFolderVariable, folder.getChildFile ("store").getFullPathName().toRawUTF8(), 1);
    }

    juce::File folder = juce::File::createTempFile ("kalvo_song_fuzz");
};

template <typename List>
void checkUniqueIds (const List& list)
{
    std::set<juce::Uuid> ids;

    for (const auto& element : list)
        if (element.id.isNull() || ! ids.insert (element.id).second)
            std::abort();
}

void checkInvariants (const SongDocument& d)
{
    checkUniqueIds (d.sections);
    checkUniqueIds (d.parts);
    checkUniqueIds (d.recipes);
    checkUniqueIds (d.clips);

    if (! (d.tempo >= 20.0 && d.tempo <= 999.0) || d.beatsPerBar < 1 || d.beatsPerBar > 32 || d.revision == 0
        || ! (d.loopEndBeat > d.loopStartBeat) || d.loopEndBeat > maxSongBeat)
        std::abort();

    for (size_t i = 0; i < d.sections.size(); ++i)
    {
        const auto& s = d.sections[i];

        if (! isValidSongRange (s.startBeat, s.lengthBeats) || (i > 0 && s.startBeat < d.sections[i - 1].startBeat))
            std::abort();
    }

    for (const auto& c : d.clips)
    {
        if (! isValidSongRange (c.startBeat, c.lengthBeats) || ! (c.sourceOffsetBeats >= 0.0)
            || (! c.sectionId.isNull() && d.findSection (c.sectionId) == nullptr)
            || (c.status == SongClipStatus::ready && c.performance == nullptr))
            std::abort();
    }

    for (const auto& lane : d.automation)
        if (! lane.address.occurrenceId.isNull() && d.findClip (lane.address.occurrenceId) == nullptr)
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Environment environment;

    juce::String reason;
    const auto xml = BoundedXml::parse (BoundedXml::textOf (data, size), {}, reason);

    if (xml == nullptr)
        return 0;

    SongDocument document;

    if (SongDocument::fromValueTree (document, juce::ValueTree::fromXml (*xml)).isNotEmpty())
        return 0;

    checkInvariants (document);

    // What was saved reads back and saves the same.
    const auto saved = document.toValueTree();
    SongDocument again;

    if (SongDocument::fromValueTree (again, saved).isNotEmpty() || ! again.toValueTree().isEquivalentTo (saved))
        std::abort();

    // Edits either refuse or keep the document in order.
    if (! document.clips.empty())
    {
        const auto& clip = document.clips.front();
        document.splitClip (clip.id, clip.startBeat + clip.lengthBeats / 2.0);
        document.moveClip (document.clips.front().id, document.clips.front().startBeat + 1.0);
    }

    if (! document.sections.empty())
    {
        const auto& section = document.sections.front();
        document.duplicateSection (section.id, section.startBeat + section.lengthBeats, true, true);
        document.resizeSection (document.sections.front().id, document.sections.front().lengthBeats * 2.0, true, true);
        document.removeSection (document.sections.front().id, true, true);
    }

    document.sanitise();
    checkInvariants (document);
    return 0;
}
