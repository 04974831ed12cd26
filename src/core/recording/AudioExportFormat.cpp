/*
 * Maps each export format to its display name, file extension and bit depth, and builds the JUCE
 * writer that encodes to it. isFlacExport() makes the choice between the two codecs for both the
 * extension and the writer, so the two cannot disagree. createAudioExportWriter() takes the stream
 * by reference and empties the caller's pointer only on success.
 */
#include "core/recording/AudioExportFormat.h"

namespace kalvo
{

juce::String getAudioExportFormatName (AudioExportFormat format)
{
    switch (format)
    {
        case AudioExportFormat::wav16: return "WAV 16-bit";
        case AudioExportFormat::wav24: return "WAV 24-bit";
        case AudioExportFormat::wav32Float: return "WAV 32-bit float";
        case AudioExportFormat::flac16: return "FLAC 16-bit";
        case AudioExportFormat::flac24: return "FLAC 24-bit";
    }

    // Reached only by a value outside the enum, such as one cast from an integer. It then counts
    // as 24-bit WAV throughout: the bit depth falls back to 24 and the extension to ".wav".
    return "WAV 24-bit";
}

bool isFlacExport (AudioExportFormat format) noexcept
{
    return format == AudioExportFormat::flac16 || format == AudioExportFormat::flac24;
}

juce::String getAudioExportFileExtension (AudioExportFormat format) { return isFlacExport (format) ? ".flac" : ".wav"; }

int getAudioExportBitDepth (AudioExportFormat format)
{
    switch (format)
    {
        case AudioExportFormat::wav16:
        case AudioExportFormat::flac16: return 16;
        case AudioExportFormat::wav32Float: return 32;
        case AudioExportFormat::wav24:
        case AudioExportFormat::flac24: return 24;
    }

    return 24;
}

const juce::Array<double>& getAudioExportSampleRates()
{
    static const juce::Array<double> rates { 44100.0, 48000.0, 88200.0, 96000.0 };
    return rates;
}

std::unique_ptr<juce::AudioFormatWriter> createAudioExportWriter (AudioExportFormat format,
                                                                  std::unique_ptr<juce::OutputStream>& stream,
                                                                  double sampleRate, int numChannels)
{
    if (stream == nullptr)
        return {};

    std::unique_ptr<juce::AudioFormat> audioFormat;

    if (isFlacExport (format))
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else
        audioFormat = std::make_unique<juce::WavAudioFormat>();

    // FLAC is lossless at every level; the codec's default (5) balances size and time.
    constexpr int defaultFlacLevel = 5;
    // The quality is an index into the codec's option list, so 5 is capped at the last entry: a
    // list of 4 would give 3. An empty list would give -1, which the jmax below raises to 0.
    const auto quality =
        isFlacExport (format) ? juce::jmin (defaultFlacLevel, audioFormat->getQualityOptions().size() - 1) : 0;
    const auto bits = getAudioExportBitDepth (format);
    std::unique_ptr<juce::AudioFormatWriter> writer;

    // Float WAV goes out with an extensible format chunk (named channels), the form
    // that readers expect of a format other than plain PCM.
    if (format == AudioExportFormat::wav32Float)
        writer.reset (audioFormat->createWriterFor (
            stream.get(), sampleRate, juce::AudioChannelSet::canonicalChannelSet (numChannels), bits, {}, 0));
    else
        writer.reset (audioFormat->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {},
                                                    juce::jmax (0, quality)));

    // Without the release, both the writer and the caller's pointer would delete the stream. A
    // null writer leaves the stream with the caller.
    if (writer != nullptr)
        stream.release(); // the writer owns it now

    return writer;
}

} // namespace kalvo
