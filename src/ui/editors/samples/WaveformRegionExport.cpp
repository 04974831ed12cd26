/*
 * Turns the playing region of a node into a sample range and copies that range from its audio file
 * into a new WAV. writeRegionAsWav opens the source and asks waveformRegionSamples for the range
 * before it touches the target, so an unreadable source or an empty region leaves an existing
 * target in place.
 */
#include "ui/editors/samples/WaveformRegionExport.h"

#include "composition/sampling/Waveform.h"
#include "engine/AudioFileDecoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace kalvo
{

juce::Range<juce::int64> waveformRegionSamples (const Waveform& node, juce::int64 numSamples)
{
    const auto length = node.length;

    // The negated comparison also catches a NaN length, which length <= 0.0 would let through.
    if (! (length > 0.0) || numSamples <= 0)
        return {};

    const auto start = std::max (node.sampleStart, node.loopStart);
    // A negative end stands for the end of the file. With length 8, starts 1 and 2, ends -1 and 6
    // and 800 samples, the region is 2 to 6, so samples 200 to 600.
    const auto end =
        std::min (node.sampleEnd < 0.0 ? length : node.sampleEnd, node.loopEnd < 0.0 ? length : node.loopEnd);
    const auto first = juce::jlimit ((juce::int64) 0, numSamples, (juce::int64) (start / length * (double) numSamples));
    const auto last = juce::jlimit ((juce::int64) 0, numSamples, (juce::int64) (end / length * (double) numSamples));
    return last > first ? juce::Range<juce::int64> (first, last) : juce::Range<juce::int64>();
}

bool writeRegionAsWav (const Waveform& node, juce::File target)
{
    if (! target.hasFileExtension ("wav"))
        target = target.withFileExtension ("wav");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::String refusal;
    const auto reader = engine::AudioFileDecoder::openReader (node.audioFile, formats, refusal);

    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels <= 0)
        return false;

    const auto region = waveformRegionSamples (node, reader->lengthInSamples);

    if (region.isEmpty())
        return false;

    const auto channels = (int) reader->numChannels;

    // FileOutputStream continues at the end of an existing file, so the old one has to go first.
    target.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (target, 16384);

    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    // The writer takes the stream over only on success; if it is null, the unique_ptr still frees
    // the stream.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), node.audioSampleRate, (unsigned int) channels, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    // In blocks: an hour of audio is never held in memory at once.
    return writer->writeFromAudioReader (*reader, region.getStart(), region.getLength());
}

} // namespace kalvo
