/*
 * Holds one decoded audio file and the places where its slices start, and publishes both as a
 * NodeAudioSnapshot. Markers come from even division, transient detection, a REX import or a saved
 * tree, and every route ends in setSliceMarkers, which sanitises them against the current audio
 * and then publishes. The audio and its sample rate therefore have to be in place before the
 * markers are set. When the base class has decoded a file, audioDecoded takes the new length and
 * sends the existing markers through the same route.
 */
#include "composition/sampling/Slicer.h"

#include "audio/samples/RexFileLoader.h"
#include "audio/samples/TransientDetector.h"
#include "base/Logger.h"
#include "composition/nodes/NodeTreeIds.h"
#include "composition/sampling/SampleImport.h"
#include "engine/AudioFileDecoder.h"

namespace kalvo
{

namespace SlicerIds
{
using namespace NodeTreeIds;
static const juce::Identifier length ("length"), lengthInSeconds ("lengthInSeconds"), sliceMode ("sliceMode"),
    transientSensitivity ("transientSensitivity"), sliceMarkers ("SliceMarkers"), marker ("Marker"), pos ("pos");
}

namespace
{
// The rate asked of RexFileLoader; the import then goes by the rate the loop itself reports.
constexpr double rexOutputRate = 44100.0;
// Depth of the saved copy only: right after an import the node holds the loop's float audio, and a
// reloaded project decodes the 16-bit file.
constexpr int rexWavBits = 16;

void setError (juce::String* error, const juce::String& text)
{
    if (error != nullptr)
        *error = text;
}
} // namespace

Slicer::Slicer() : DecodedSampleNode (NodeType::slicer, "Slicer") { addParameter ("gain", "Gain", 0.0f, 2.0f, 1.0f); }

Slicer::~Slicer() = default;

//==============================================================================
void Slicer::publishAudioSnapshot()
{
    // A new snapshot is filled completely before it is stored, and nothing here changes it
    // afterwards.
    auto s = std::make_shared<NodeAudioSnapshot>();
    s->buffer = decodedAudio;
    s->sampleRate = audioSampleRate;
    s->soundingMask = activeSliceMask;

    {
        // The lock covers just the copy of the vector; sanitising works on that copy with the lock
        // released.
        const juce::SpinLock::ScopedLockType sl (sliceLock);
        s->sliceMarkers = sliceMarkers;
    }

    // This method can be called on its own after the audio has changed, so the markers are fitted
    // to the frame count of this very snapshot.
    NodeAudioSnapshot::sanitiseMarkers (s->sliceMarkers, s->getNumFrames());
    audioSnapshot.store (std::move (s));
}

void Slicer::setSliceMarkers (std::vector<std::int64_t> markers)
{
    NodeAudioSnapshot::sanitiseMarkers (markers, getAudioBuffer().getNumSamples());

    {
        const juce::SpinLock::ScopedLockType sl (sliceLock);
        sliceMarkers = std::move (markers);
    }

    // publishAudioSnapshot takes sliceLock again and a juce::SpinLock is not re-entrant, so the
    // scope above must have closed or this call would hang.
    publishAudioSnapshot();
}

std::vector<std::int64_t> Slicer::getSliceMarkers() const
{
    // Hands out a copy, so callers can walk the markers without holding the lock.
    const juce::SpinLock::ScopedLockType sl (sliceLock);
    return sliceMarkers;
}

void Slicer::applyStraightSlices (int mode)
{
    const auto frames = getAudioBuffer().getNumSamples();

    if (frames == 0 || length <= 0.0)
        return;

    sliceMode = mode;
    // Two slices per beat for eighths, four otherwise, counted on whole beats: a length of 4.5 in
    // mode 1 gives 2 * 4 = 8 slices spread over the entire file. A length below one beat would
    // give 0 and is raised to one slice.
    const auto count = juce::jmax (1, (mode == 1 ? 2 : 4) * (int) length);
    std::vector<std::int64_t> markers;

    // Each position is worked out from i afresh, so rounding does not add up, and the first marker
    // is 0. With 8 slices over 88200 frames they are 0, 11025, 22050 and so on.
    for (int i = 0; i < count; ++i)
        markers.push_back ((std::int64_t) ((double) i / (double) count * (double) frames));

    setSliceMarkers (std::move (markers));
    KALVO_LOG_INFO ("Slicer::applyStraightSlices: %d slices (%s)", count, mode == 1 ? "8th" : "16th");
}

void Slicer::applyTransientDetection()
{
    if (getAudioBuffer().getNumSamples() == 0)
        return;

    setSliceMarkers (TransientDetector::detect (getAudioBuffer(), audioSampleRate, transientSensitivity));
    sliceMode = 0;
    // The count is read back from the node, so it shows the markers kept after sanitising, not the
    // raw detections.
    KALVO_LOG_INFO ("Slicer::applyTransientDetection: found %d slices at sensitivity %.2f",
                    (int) getSliceMarkers().size(), (double) transientSensitivity);
}

std::int64_t Slicer::refineSlicePoint (std::int64_t position) const
{
    return TransientDetector::refineOnset (getAudioBuffer(), position, refineWindow);
}

//==============================================================================
void Slicer::audioDecoded (bool ok)
{
    // A failed decode keeps both lengths, but the markers are set and published again either way.
    if (ok)
    {
        lengthInSeconds = decodedAudio->getNumSamples() / audioSampleRate;
        // Assumes 120 BPM, two beats a second, as the file's tempo is not known: a 3 second file
        // becomes 6 beats.
        length = 2.0 * lengthInSeconds;
    }

    // Markers saved for other audio must not point past this one.
    setSliceMarkers (getSliceMarkers());
}

bool Slicer::loadAudioFile (const juce::File& source, juce::String* error)
{
    juce::String reason;
    const auto decoded = importAndDecode (source, "Slicer::loadAudioFile", reason);

    // No value and false both count as failure here, and then the name and presetWaveId stay as
    // they were.
    if (decoded.value_or (false))
    {
        // saveSampleSource leaves out the file path while an id is set, so a stale id would make a
        // saved project bring back the library wave instead of this file.
        presetWaveId.clear();
        setName (source.getFileNameWithoutExtension());
    }

    // Written on success as well, unlike in loadRexFile, which touches error only when it fails.
    setError (error, reason);
    return decoded.value_or (false);
}

void Slicer::loadAudioData (const void* data, int size, const juce::String& newName)
{
    if (data == nullptr || size <= 0)
        return;

    // presetWaveId is not cleared in this override: restorePresetWave arrives here through
    // loadLibraryWave, and the id has to survive for the next save.
    DecodedSampleNode::loadAudioData (data, size, newName);
    setName (newName);
}

bool Slicer::loadRexFile (const juce::File& source, juce::String* error)
{
    // The loop, its WAV bytes and the destination stay in locals until the file is on disk; the
    // first member is assigned only after the last failure exit.
    juce::String reason;
    auto loop = RexFileLoader::load (source, rexOutputRate, &reason);

    if (! loop.has_value())
    {
        KALVO_LOG_WARN ("Slicer::loadRexFile: failed to load: %s (%s)", source.getFullPathName().toRawUTF8(),
                        reason.toRawUTF8());
        setError (error, reason);
        return false;
    }

    // The WAV copy is what a saved project plays again: without it the import fails as a whole.
    juce::MemoryBlock wav;
    {
        // The scope matters: destroying the writer completes the WAV header and flushes the stream
        // into wav, so the block must not be read before the closing brace.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (wav, false), loop->sampleRate,
                                    (unsigned int) loop->audio.getNumChannels(), rexWavBits, {}, 0));

        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (loop->audio, 0, loop->audio.getNumSamples()))
            reason = "the loop's audio could not be encoded";
    }

    juce::File destination;

    if (reason.isEmpty())
    {
        destination = SampleImport::importData (*this, wav.getData(), wav.getSize(),
                                                source.getFileNameWithoutExtension(), reason);
    }

    // Catches both failures at once: after an encoding error destination is still a default File,
    // which does not exist.
    if (! destination.existsAsFile())
    {
        KALVO_LOG_WARN ("Slicer::loadRexFile: failed to write the audio of %s: %s",
                        source.getFullPathName().toRawUTF8(), reason.toRawUTF8());
        setError (error, "The REX loop's audio could not be saved: " + reason);
        return false;
    }

    audioFile = destination;
    audioSampleRate = loop->sampleRate;
    // Set before setSliceMarkers, which measures the markers against it. The loop's audio is moved
    // from here on, so the channel and frame counts below are read from decodedAudio.
    decodedAudio = std::make_shared<const juce::AudioBuffer<float>> (std::move (loop->audio));
    numChannels = decodedAudio->getNumChannels();
    lengthInSeconds = decodedAudio->getNumSamples() / audioSampleRate;
    // The loop brings its own tempo, so no 120 BPM guess is needed: 2 seconds at 90 BPM make 3
    // beats.
    length = loop->tempo / 60.0 * lengthInSeconds;
    sliceMode = 0;
    setSliceMarkers (loop->slicePositions);
    refreshThumbnail (audioFile);
    presetWaveId.clear();
    setName (source.getFileNameWithoutExtension());
    KALVO_LOG_INFO ("Slicer::loadRexFile: loaded %d slices, %.1f BPM, %.2f sec", (int) getSliceMarkers().size(),
                    loop->tempo, lengthInSeconds);
    return true;
}

//==============================================================================
juce::ValueTree Slicer::saveState() const
{
    using namespace SlicerIds;
    auto tree = CompositionNode::saveState();
    saveSampleSource (tree);
    tree.setProperty (SlicerIds::length, length, nullptr);
    tree.setProperty (SlicerIds::lengthInSeconds, lengthInSeconds, nullptr);
    tree.setProperty (SlicerIds::sliceMode, sliceMode, nullptr);
    tree.setProperty (SlicerIds::transientSensitivity, (double) transientSensitivity, nullptr);

    juce::ValueTree markersTree (SlicerIds::sliceMarkers);

    for (auto m : getSliceMarkers())
    {
        juce::ValueTree child (marker);
        // The cast picks juce::var's 64-bit constructor; std::int64_t is a different type on some
        // platforms and would be ambiguous.
        child.setProperty (pos, (juce::int64) m, nullptr);
        markersTree.appendChild (child, nullptr);
    }

    tree.appendChild (markersTree, nullptr);
    return tree;
}

void Slicer::loadState (const juce::ValueTree& tree)
{
    using namespace SlicerIds;
    CompositionNode::loadState (tree);

    // Empty for a node with a library wave, in which case the decode at the end is skipped.
    const auto savedFile = loadSampleSource (tree);
    length = tree.getProperty (SlicerIds::length, 4.0);
    lengthInSeconds = tree.getProperty (SlicerIds::lengthInSeconds, 0.0);
    sliceMode = tree.getProperty (SlicerIds::sliceMode, 0);
    transientSensitivity = (float) (double) tree.getProperty (SlicerIds::transientSensitivity, 0.5);

    std::vector<std::int64_t> markers;

    for (auto child : tree.getChildWithName (SlicerIds::sliceMarkers))
        if (child.hasType (marker))
            markers.push_back ((std::int64_t) (juce::int64) child.getProperty (pos, 0));

    setSliceMarkers (std::move (markers));

    if (savedFile.existsAsFile())
    {
        audioFile = savedFile;
        // The saved facts and markers stand; decoding only checks the markers against the audio.
        const auto savedLength = length;
        juce::String error;
        decode (error);
        // A successful decode runs audioDecoded, which puts its 120 BPM guess into length; without
        // this line a REX loop would lose the beat count from its own tempo. lengthInSeconds is
        // left as measured from the audio.
        length = savedLength;
    }
}

} // namespace kalvo
