#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace kalvo
{

/** Writes a recorded take as a 16-bit WAV file "audio_rec_<ms since 1970>.wav"
    in a folder ("kalvo_waves" in the system's temporary folder by default).

    The file appears under its name only once it is complete and reads back
    with the take's length: it is written under a temporary name beside it and
    renamed at the end, so a failed write leaves nothing that looks like a take.
    Message thread (or any thread that is not the audio thread).
*/
struct AudioTakeWriter
{
    static constexpr int bitsPerSample = 16;
    static constexpr const char* filePrefix = "audio_rec_";

    struct Result
    {
        juce::File file; // the take, when written
        juce::String error; // why not, otherwise
        bool wasOk() const noexcept { return error.isEmpty(); }
    };

    /** "kalvo_waves" in the system's temporary folder. */
    static juce::File getDefaultFolder();

    /** Writes the first numFrames frames of every channel; a take of no frames is an error. */
    static Result write (const juce::AudioBuffer<float>& audio, int numFrames, double sampleRate,
                         const juce::File& folder = getDefaultFolder());
};

} // namespace kalvo
