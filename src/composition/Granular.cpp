/*
 * Imports an audio file or raw bytes, decodes the result and publishes it for playback as a
 * snapshot, beside a thumbnail drawn from the same file. Both loaders and loadState end in decode,
 * the one place that replaces the buffer, the snapshot and the thumbnail, so the three change
 * together. Saved state refers to the audio either by library wave id or by file path, and the id
 * wins when both could apply.
 */
#include "composition/Granular.h"

#include "base/Logger.h"
#include "composition/NodeTreeIds.h"
#include "composition/SampleImport.h"
#include "engine/AudioFileDecoder.h"

namespace kalvo
{

namespace GranularIds
{
using namespace NodeTreeIds;
// Property names in the saved tree. Changing one makes loadState fall back to its default for
// trees saved under the old name.
static const juce::Identifier audioSampleRate ("audioSampleRate"), numChannels ("numChannels"),
    presetWaveId ("presetWaveId"), granularMode ("granularMode"), envelopeType ("envelopeType"),
    audioFile ("audioFile");
}

// The ids must match those registered in the constructor, and their order is the order in which
// the plug-in takes the values.
const char* const Granular::parameterIds[8] = { "position", "grainSize", "density",     "scatter",
                                                "pitch",    "panSpread", "reverseProb", "gain" };

namespace
{
// Each thumbnail point covers this many samples, so one second at 44100 Hz takes about 86 points.
constexpr int thumbnailSamplesPerPixel = 512;
}

Granular::Granular() : CompositionNode (NodeType::granular)
{
    setName ("Granular");
    // The formats have to be registered before the first decode, because the decoder and the
    // thumbnail both look for a reader in this manager.
    engine::AudioFileDecoder::registerFormats (formatManager);
    thumbnail = std::make_unique<juce::AudioThumbnail> (thumbnailSamplesPerPixel, formatManager, thumbnailCache);
    addParameter ("position", "Position", 0.0f, 1.0f, 0.5f);
    addParameter ("grainSize", "Grain Size", 10.0f, 500.0f, 80.0f);
    addParameter ("density", "Density", 0.5f, 100.0f, 10.0f);
    addParameter ("scatter", "Scatter", 0.0f, 1.0f, 0.1f);
    addParameter ("pitch", "Pitch", -24.0f, 24.0f, 0.0f);
    addParameter ("panSpread", "Pan Spread", 0.0f, 1.0f, 0.5f);
    addParameter ("reverseProb", "Reverse", 0.0f, 1.0f, 0.0f);
    addParameter ("gain", "Gain", 0.0f, 2.0f, 1.0f);
}

// Members are destroyed in reverse order of declaration, so the thumbnail goes before the cache
// and the format manager it refers to.
Granular::~Granular() = default;

const juce::AudioBuffer<float>& Granular::getAudioBuffer() const noexcept
{
    // A reference is returned, so the fallback must outlive the call. It has no channels and no
    // samples.
    static const juce::AudioBuffer<float> empty;
    return decodedAudio != nullptr ? *decodedAudio : empty;
}

void Granular::countNoteOn (const NoteEvent& e) noexcept
{
    // Note-offs are not counted. Relaxed order is enough because no other data is published
    // through this counter.
    if (e.isNoteOn)
        activityCount.fetch_add (1, std::memory_order_relaxed);
}

// Replaces the node's audio with the contents of audioFile, which the caller must set first. On
// failure the node ends up with an empty buffer instead of the previous sound, and error holds the
// reason.
bool Granular::decode (juce::String& error)
{
    auto result = engine::AudioFileDecoder::decodeFile (audioFile, formatManager);
    const auto ok = result.wasOk();

    if (ok)
    {
        decodedAudio = std::move (result.buffer);
        audioSampleRate = result.sampleRate;
        // Read through decodedAudio, since result.buffer has just been moved from.
        numChannels = decodedAudio->getNumChannels();
    }
    else
    {
        error = result.error;
        // An empty buffer instead of null, so that the snapshot below carries a valid pointer in
        // this case too.
        decodedAudio = std::make_shared<const juce::AudioBuffer<float>>();
        KALVO_LOG_WARN ("Granular: cannot use the audio of %s: %s", audioFile.getFullPathName().toRawUTF8(),
                        error.toRawUTF8());
    }

    // A new snapshot is built each time and the published one is never edited. A reader still
    // holding the old one keeps its buffer alive through the shared pointer.
    auto s = std::make_shared<NodeAudioSnapshot>();
    s->buffer = decodedAudio;
    s->sampleRate = audioSampleRate;
    audioSnapshot.store (std::move (s));

    // Cleared on both paths, so a failed decode does not leave the previous waveform on display.
    thumbnail->clear();

    // The thumbnail takes ownership of the source and reads the file by itself, separately from
    // the decoded buffer.
    if (ok)
        thumbnail->setSource (new juce::FileInputSource (audioFile, false));

    return ok;
}

bool Granular::loadAudioFile (const juce::File& source, juce::String* error)
{
    juce::String reason;
    const auto destination = SampleImport::importFile (*this, source, "Granular::loadAudioFile", reason);
    auto ok = destination.existsAsFile();

    // If the import yields no file, the node keeps its former audio and preset id. Once a file
    // exists the node switches to it, even if decoding then fails.
    if (ok)
    {
        audioFile = destination;
        ok = decode (reason);
        // With the id gone, saveState writes the file path, so the user's own file is what comes
        // back on loading.
        presetWaveId.clear();
    }

    // The caller's string is overwritten on success as well.
    if (error != nullptr)
        *error = reason;

    return ok;
}

// Does not touch presetWaveId; LibraryWaves::load sets it after this call. A decoding failure is
// only logged, as nothing is returned.
void Granular::loadAudioData (const void* data, int size, const juce::String& name)
{
    // Also keeps a negative size from becoming a huge value in the size_t cast below.
    if (data == nullptr || size <= 0)
        return;

    juce::String error;
    const auto destination = SampleImport::importData (*this, data, (size_t) size, name, error);

    if (destination.existsAsFile())
    {
        audioFile = destination;
        decode (error);
    }
}

juce::ValueTree Granular::saveState() const
{
    using namespace GranularIds;
    auto tree = CompositionNode::saveState();
    tree.setProperty (nodeType, "Granular", nullptr);
    // The qualifier is needed because the plain name means the member, which hides the identifier.
    tree.setProperty (GranularIds::audioSampleRate, audioSampleRate, nullptr);
    tree.setProperty (GranularIds::numChannels, numChannels, nullptr);
    tree.setProperty (GranularIds::presetWaveId, presetWaveId, nullptr);
    tree.setProperty (GranularIds::granularMode, granularMode, nullptr);
    tree.setProperty (GranularIds::envelopeType, envelopeType, nullptr);

    // A library wave is saved by id alone. A path is stored only if the file still exists at the
    // time of saving.
    if (presetWaveId.isEmpty() && audioFile.existsAsFile())
        tree.setProperty (GranularIds::audioFile, audioFile.getFullPathName(), nullptr);

    return tree;
}

void Granular::loadState (const juce::ValueTree& tree)
{
    using namespace GranularIds;
    CompositionNode::loadState (tree);
    // Provisional value: a successful decode below replaces it, and the channel count, with what
    // the file really has.
    audioSampleRate = tree.getProperty (GranularIds::audioSampleRate, 44100.0);
    numChannels = tree.getProperty (GranularIds::numChannels, 0);
    presetWaveId = tree.getProperty (GranularIds::presetWaveId, juce::String()).toString();
    granularMode = tree.getProperty (GranularIds::granularMode, 0);
    envelopeType = tree.getProperty (GranularIds::envelopeType, 0);

    // With a preset id no audio is loaded here; LibraryWaves::restore finds the wave by that id.
    if (presetWaveId.isEmpty())
    {
        const auto path = tree.getProperty (GranularIds::audioFile).toString();

        // The absolute path test comes first because juce::File expects an absolute path. If the
        // file is gone, nothing is decoded and the current audio stays.
        if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
        {
            audioFile = juce::File (path);
            juce::String error;
            decode (error);
        }
    }
}

} // namespace kalvo
