#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace kalvo
{

/** The kinds of file an audio export writes. */
enum class AudioExportFormat : int
{
    wav16 = 0,
    wav24,
    wav32Float,
    flac16,
    flac24
};

inline constexpr int numAudioExportFormats = 5;

/** "WAV 16-bit", "WAV 24-bit", "WAV 32-bit float", "FLAC 16-bit", "FLAC 24-bit". */
juce::String getAudioExportFormatName (AudioExportFormat);
/** ".wav" or ".flac". */
juce::String getAudioExportFileExtension (AudioExportFormat);
int getAudioExportBitDepth (AudioExportFormat);
bool isFlacExport (AudioExportFormat) noexcept;

/** The sample rates an export offers, in Hz. */
const juce::Array<double>& getAudioExportSampleRates();

/** A writer of that format over the stream, taking ownership of it when it succeeds
    (the stream is left with the caller otherwise); null when the format cannot write
    these settings. */
std::unique_ptr<juce::AudioFormatWriter> createAudioExportWriter (AudioExportFormat,
                                                                  std::unique_ptr<juce::OutputStream>& stream,
                                                                  double sampleRate, int numChannels);

} // namespace kalvo
