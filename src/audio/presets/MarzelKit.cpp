/*
 * Supplies the drum sampler's factory kit. The sampler is given file paths, so the factory bytes
 * are first copied to a temporary folder by writeMarzelKitFile. Loading the kit appends sounds to
 * the sampler, while relinking keeps existing sounds and renews their file and name. The order of
 * the sample table connects the two, because relinking matches sounds to rows by position.
 */
#include "audio/presets/InternalPluginHelpers.h"

#include "base/AtomicFileWrite.h"
#include "base/FactoryResources.h"
#include "base/Logger.h"
#include "base/RegularFile.h"
#include "engine/plugins/SamplerPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace kalvo
{

namespace
{
// The name serves as the sound's label and as the temporary file's name. For "Closed HH" the
// factory file is looked up as "Closed_HH" and the copy is called "Closed HH.wav".
struct MarzelSample
{
    const char* name;
    const char* factoryFile; // the factory file's name with "_wav" for its extension
    int note;
};

// The size is fixed by numMarzelSamples: too many rows do not compile, but too few would leave
// rows with null names. Change both together.
const MarzelSample samples[InternalPluginHelpers::numMarzelSamples] = {
    { "Kick", "Kick_wav", 36 },       { "Snare", "Snare_wav", 38 }, { "Closed HH", "Closed_HH_wav", 42 },
    { "Open HH", "Open_HH_wav", 46 }, { "Clap", "Clap_wav", 39 },   { "Low Tom", "Low_Tom_wav", 45 },
    { "Crash", "Crash_wav", 49 },     { "Ride", "Ride_wav", 51 },
};

constexpr float kitGainDb = -6.0f;
const char* const kitFolderName = "KalvoMarzel";

// Length of a WAV held in memory, for example 22050 samples at 44100 Hz give 0.5 seconds.
double lengthInSeconds (const juce::MemoryBlock& bytes)
{
    juce::WavAudioFormat wav;
    // The stream reads from the caller's block without copying it, which works because the reader
    // is gone before this function returns. The final true lets the format delete the stream if it
    // cannot open it.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));

    // Unreadable data counts as one second, and the rate test also prevents a division by zero.
    if (reader == nullptr || reader->sampleRate <= 0.0)
        return 1.0;

    return (double) reader->lengthInSamples / reader->sampleRate;
}
}

juce::String InternalPluginHelpers::getMarzelSampleName (int index)
{
    return juce::isPositiveAndBelow (index, numMarzelSamples) ? juce::String (samples[index].name) : juce::String();
}

int InternalPluginHelpers::getMarzelSampleNote (int index)
{
    return juce::isPositiveAndBelow (index, numMarzelSamples) ? samples[index].note : -1;
}

juce::MemoryBlock InternalPluginHelpers::getMarzelFactorySample (int index)
{
    if (! juce::isPositiveAndBelow (index, numMarzelSamples))
        return {};

    // Cuts the suffix off: "Low_Tom_wav" becomes "Low_Tom".
    const auto name = juce::String (samples[index].factoryFile).upToLastOccurrenceOf ("_wav", false, false);
    return resources::findFile (resources::Kind::drumKitSamples, name).loadData();
}

juce::File InternalPluginHelpers::writeMarzelKitFile (int index)
{
    const auto bytes = getMarzelFactorySample (index);

    if (bytes.isEmpty())
        return {};

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (kitFolderName);
    folder.createDirectory();
    const auto file = folder.getChildFile (juce::String (samples[index].name) + ".wav");

    // Same content, not merely the same size: a damaged or different file of equal length is replaced.
    juce::MemoryBlock existing;
    juce::String reason;

    // Anything else put there under the name (a pipe would block the read) is replaced.
    if (! RegularFile::readAll (file, (juce::int64) bytes.getSize(), existing, reason) || existing != bytes)
        writeFileAtomically (file, bytes.getData(), bytes.getSize());

    // The path is returned whether or not the write succeeded, so callers test existsAsFile()
    // before using it.
    return file;
}

// A row whose sample is missing or cannot be written is logged and skipped, and the remaining rows
// are still loaded.
void InternalPluginHelpers::loadDefaultMarzelKit (engine::SamplerPlugin& sampler)
{
    for (int i = 0; i < numMarzelSamples; ++i)
    {
        const auto& row = samples[i];
        const auto bytes = getMarzelFactorySample (i);

        if (bytes.isEmpty())
        {
            KALVO_LOG_ERROR ("Marzel: missing factory sample for %s", row.name);
            continue;
        }

        const auto file = writeMarzelKitFile (i);

        if (! file.existsAsFile())
        {
            KALVO_LOG_ERROR ("Marzel: Failed to write temp WAV for %s", row.name);
            continue;
        }

        sampler.addSound (file.getFullPathName(), row.name, 0.0, lengthInSeconds (bytes), 0.0f);
        // The new sound is addressed as the last one, not as i, since the sampler may already hold
        // sounds and rows may have been skipped.
        const int last = sampler.getNumSounds() - 1;
        sampler.setSoundParams (last, row.note, row.note, row.note);
        sampler.setSoundGains (last, kitGainDb, 0.0f);
        sampler.setSoundOpenEnded (last, false);
    }

    KALVO_LOG_INFO ("Marzel: Default drum kit configured with 8 samples");
}

// Sound i receives row i, whatever it held before. Sounds after the eighth are not touched, and a
// sound whose file is unavailable keeps its media and name.
void InternalPluginHelpers::relinkMarzelFactorySamples (engine::SamplerPlugin& sampler)
{
    for (int i = 0; i < juce::jmin (sampler.getNumSounds(), numMarzelSamples); ++i)
    {
        const auto file = writeMarzelKitFile (i);

        if (file.existsAsFile())
        {
            sampler.setSoundMedia (i, file.getFullPathName());
            sampler.setSoundName (i, samples[i].name);
        }
    }
}

} // namespace kalvo
