/*
 * Turns a performance into its stored tree and back, brings an audio file into the sample store
 * and checks the storage limits. Reading goes from plain values to audio to events, and the length
 * must be settled before the events because both event readers test beats against it. Unusable
 * numbers are clamped or replaced by defaults, while a bad event or a referenced sample that
 * cannot be found makes the whole result null. Saving reports no failure, so checkStorable has to
 * be asked beforehand.
 */
#include "song/performances/PerformanceRevision.h"

#include "base/SampleStateIO.h"
#include "song/performances/SongAudioReference.h"
#include "song/performances/SongMidiData.h"
#include "song/document/SongTime.h"
#include "song/document/SongUuid.h"

#include <algorithm>
#include <cmath>

namespace kalvo::song
{

namespace
{
namespace ids
{
const juce::Identifier id ("id");
const juce::Identifier recipeRevision ("recipeRevision");
const juce::Identifier seed ("seed");
const juce::Identifier lengthBeats ("lengthBeats");
const juce::Identifier audioFile ("audioFile");
const juce::Identifier sampleRate ("sampleRate");
const juce::Identifier numSamples ("numSamples");
const juce::Identifier controls ("Controls");
const juce::Identifier midi ("Midi");
const juce::Identifier beat ("beat");
const juce::Identifier data ("data");
}

// A million "Midi" children of the older form plus one more, such as "Controls".
constexpr int maxChildren = 1000001;
constexpr double defaultLengthBeats = 32.0;

const juce::Identifier referenceProperties[] = { SampleStateIO::sampleHash, SampleStateIO::sampleExt,
                                                 SampleStateIO::embeddedAudioName, SampleStateIO::embeddedAudioFileName,
                                                 SampleStateIO::embeddedAudio };


/** Reads the older one-child-per-event form, keeping the running totals of
    its limits across the children of one performance. */
struct LegacyMidiReader
{
    size_t eventsRead = 0;
    size_t bytesRead = 0;

    bool read (const juce::ValueTree& child, PerformanceRevision& performance)
    {
        // A missing beat becomes -1 and so fails the range test below.
        const auto beat = (double) child.getProperty (ids::beat, -1.0);

        if (! std::isfinite (beat) || beat < 0.0 || beat > performance.lengthBeats
            || eventsRead >= PerformanceRevision::maxEvents)
            return false;

        const auto text = child[ids::data].toString();
        const auto dot = text.indexOfChar ('.');

        // The text begins with its byte count and a dot, "3." for a three-byte message. Five
        // digits are enough for 65536 and keep the integer conversion from overflowing.
        if (dot < 1 || dot > 5 || ! text.substring (0, dot).containsOnly ("0123456789"))
            return false;

        const auto n = text.substring (0, dot).getIntValue();

        if (n < 1 || n > PerformanceRevision::maxMessageBytes)
            return false;

        // Counted as the event would weigh in the packed form, so a 3-byte message adds 23. The
        // total is tested before the text is decoded.
        bytesRead += (size_t) n + PerformanceRevision::packedEventHeaderBytes;

        if (bytesRead > PerformanceRevision::maxPackedBytes)
            return false;

        const auto bytes = decodeMemoryBlockText (text, (size_t) PerformanceRevision::maxMessageBytes);

        if (! bytes.has_value() || bytes->getSize() != (size_t) n)
            return false;

        performance.events.push_back ({ beat, juce::MidiMessage (bytes->getData(), n, 0.0) });
        ++eventsRead;
        return true;
    }
};

/** Without a sample reference, a stored path is taken only inside the sample
    store: a project file must not make Kalvo read other files of the user's. */
juce::File audioFileFromPath (const juce::String& path)
{
    // juce::File expects an absolute path, so anything else is turned away before one is
    // constructed.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    const juce::File file (path);
    return file.isAChildOf (SampleStateIO::getSampleStoreDirectory()) ? file : juce::File();
}
}

const juce::Identifier PerformanceRevision::treeType ("Performance");

juce::ValueTree PerformanceRevision::toValueTree() const
{
    juce::ValueTree tree (treeType);
    tree.setProperty (ids::id, SongUuid::toHex (id), nullptr);
    // juce::var has no unsigned 64-bit type; the cast back in fromValueTree restores the same
    // bits.
    tree.setProperty (ids::recipeRevision, (juce::int64) recipeRevision, nullptr);
    tree.setProperty (ids::seed, seed, nullptr);
    tree.setProperty (ids::lengthBeats, lengthBeats, nullptr);
    tree.setProperty (ids::audioFile, audioFile == juce::File() ? juce::String() : audioFile.getFullPathName(),
                      nullptr);
    tree.setProperty (ids::sampleRate, sampleRate, nullptr);
    tree.setProperty (ids::numSamples, numSamples, nullptr);

    // The reference's properties lie flat beside the performance's own. Loading picks out just the
    // names in referenceProperties, so a new one must be added there too.
    for (int i = 0; i < audioReference.getNumProperties(); ++i)
    {
        const auto name = audioReference.getPropertyName (i);
        tree.setProperty (name, audioReference[name], nullptr);
    }

    tree.appendChild (writeMidiData (events), nullptr);

    // A ValueTree is a shared handle with at most one parent. Appending a copy keeps the
    // performance's own controls out of the document's tree.
    if (controls.isValid())
        tree.appendChild (controls.createCopy(), nullptr);

    return tree;
}

std::shared_ptr<PerformanceRevision> PerformanceRevision::fromValueTree (const juce::ValueTree& tree)
{
    if (! tree.hasType (treeType) || tree.getNumChildren() > maxChildren)
        return {};

    auto performance = std::make_shared<PerformanceRevision>();
    auto& p = *performance;

    // A missing or unreadable id leaves the random one that juce::Uuid's constructor made.
    if (const auto idText = tree[ids::id].toString(); idText.isNotEmpty())
        if (const auto stored = SongUuid::fromDigits (idText); ! stored.isNull())
            p.id = stored;

    p.recipeRevision = (juce::uint64) (juce::int64) tree.getProperty (ids::recipeRevision, 1);
    p.seed = (juce::int64) tree.getProperty (ids::seed, 1);

    const auto length = (double) tree.getProperty (ids::lengthBeats, defaultLengthBeats);
    // A length that is not finite becomes 32 beats; a finite one is clamped. Event beats are
    // compared with this corrected value, not with the stored one.
    p.lengthBeats =
        std::isfinite (length) ? juce::jlimit (minSongLengthBeats, maxSongBeat, length) : defaultLengthBeats;

    const auto rate = (double) tree.getProperty (ids::sampleRate, 0.0);
    p.sampleRate = std::isfinite (rate) && rate >= 0.0 ? std::min (rate, maxAudioSampleRate) : 0.0;
    p.numSamples = std::max ((juce::int64) 0, (juce::int64) tree.getProperty (ids::numSamples, 0));

    // With a reference, the sample has to exist and have a plausible rate and length, or nothing
    // is loaded. With a bare path, an unusable path merely leaves the performance without audio.
    if (tree.hasProperty (SampleStateIO::sampleHash) || tree.hasProperty (SampleStateIO::embeddedAudio))
    {
        // Copied into the performance's own tree because resolving may rewrite the reference; the
        // tree being read stays as it is.
        for (const auto& name : referenceProperties)
            if (tree.hasProperty (name))
                p.audioReference.setProperty (name, tree[name], nullptr);

        p.audioFile = resolveAudioReference (p.audioReference);

        if (p.audioFile == juce::File() || ! p.audioFile.existsAsFile() || p.sampleRate < minAudioSampleRate
            || p.numSamples < 1)
            return {};
    }
    else
    {
        p.audioFile = audioFileFromPath (tree[ids::audioFile].toString());
    }

    const auto midiData = tree.getChildWithName (midiDataTreeType);

    if (midiData.isValid() && ! readMidiData (midiData, p))
        return {};

    LegacyMidiReader legacy;
    bool midiDataSeen = false;

    // getChildWithName found just the first "MidiData", so this pass refuses a second one. It also
    // refuses "Midi" children next to a "MidiData", in whichever order they come.
    for (const auto& child : tree)
    {
        if (child.hasType (midiDataTreeType))
        {
            if (midiDataSeen)
                return {};

            midiDataSeen = true;
        }
        else if (child.hasType (ids::midi))
        {
            if (midiData.isValid() || ! legacy.read (child, p))
                return {};
        }
    }

    // Stable, so events on the same beat keep their stored order: a note-off stored before a
    // note-on at beat 4 still comes first.
    std::stable_sort (p.events.begin(), p.events.end(),
                      [] (const SongMidiEvent& a, const SongMidiEvent& b) { return a.beat < b.beat; });

    if (const auto stored = tree.getChildWithName (ids::controls); stored.isValid())
        p.controls = stored.createCopy();

    return performance;
}

bool PerformanceRevision::setAudio (const juce::File& file, double audioSampleRate, juce::int64 audioNumSamples)
{
    // The finite test is needed because NaN would pass both range comparisons.
    if (! std::isfinite (audioSampleRate) || audioSampleRate < minAudioSampleRate
        || audioSampleRate > maxAudioSampleRate || audioNumSamples < 1)
        return false;

    // The import fills a fresh tree, and a missing hash means it failed. The members are replaced
    // after that test, so a failed import leaves the old audio in place.
    juce::ValueTree reference ("AudioReference");
    SampleStateIO::writeSampleReference (reference, file, "Song performance");

    if (! reference.hasProperty (SampleStateIO::sampleHash))
        return false;

    audioReference = reference;
    audioFile = SampleStateIO::storedSampleFile (
        { reference[SampleStateIO::sampleHash].toString(), reference[SampleStateIO::sampleExt].toString() });
    sampleRate = audioSampleRate;
    numSamples = audioNumSamples;
    // The members already describe the new audio here, even when the result is false.
    return audioFile.existsAsFile();
}

juce::String PerformanceRevision::checkStorable() const
{
    if (! std::isfinite (lengthBeats) || lengthBeats < minSongLengthBeats || lengthBeats > maxSongBeat)
        return "The performance's length is outside the song's range";

    if (events.size() > maxEvents)
        return "The performance holds more than " + juce::String ((juce::int64) maxEvents) + " events";

    // Adds up the size as packedSize does when saving: 1,000 three-byte messages take 23,000
    // bytes.
    size_t packed = 0;

    for (const auto& e : events)
    {
        const auto n = e.message.getRawDataSize();

        if (n < 1 || n > maxMessageBytes)
            return "The performance holds a MIDI message of " + juce::String (n) + " bytes";

        // writeMidiData does not test these values, but readMidiData refuses them, so without this
        // check a performance could be saved and then fail to load.
        if (! std::isfinite (e.beat) || e.beat < 0.0 || e.beat > lengthBeats
            || ! std::isfinite (e.message.getTimeStamp()))
            return "The performance holds an event outside its length";

        packed += packedEventHeaderBytes + (size_t) n;
    }

    if (packed > maxPackedBytes)
        return "The performance's events take more than 64 MiB";

    return {};
}

} // namespace kalvo::song
