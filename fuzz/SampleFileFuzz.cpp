// Audio files and REX loops, as users drop them on sample nodes. The first byte
// picks the reader: even, the audio file decoder (WAV, AIFF, FLAC, Ogg, MP3) with
// transient detection over what it accepts; odd, the REX loop loader through the
// test library, which reports whatever the bytes claim (channels, slice counts and
// lengths), as a damaged loop would make the real library report.
#include "audio/samples/RexFileLoader.h"
#include "audio/samples/TransientDetector.h"
#include "engine/AudioFileDecoder.h"
#include "support/FakeRexLibrary.h"

#include <cstddef>
#include <cstdint>

namespace
{
struct Readers
{
    Readers()
    {
        kalvo::engine::AudioFileDecoder::registerFormats (formats);
        limits.maxDecodedBytes = 64 * 1024 * 1024; // within the fuzzer's memory limit
        kalvo::RexFileLoader::initialiseSdk (rex);
    }

    juce::AudioFormatManager formats;
    kalvo::engine::AudioFileLimits limits;
    kalvo::test::FakeRexLibrary rex;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Readers readers;

    if (size < 1)
        return 0;

    const auto* body = data + 1;
    const auto bodySize = size - 1;

    if ((data[0] & 1) == 0)
    {
        auto result =
            kalvo::engine::AudioFileDecoder::decodeData (body, bodySize, "fuzz.wav", readers.formats, readers.limits);

        if (result.wasOk() && result.buffer->getNumSamples() <= 1 << 20)
        {
            const auto onsets = kalvo::TransientDetector::detect (*result.buffer, result.sampleRate, 0.5f);

            for (size_t i = 1; i < onsets.size(); ++i)
                if (onsets[i] <= onsets[i - 1] || onsets[i] >= result.buffer->getNumSamples())
                    __builtin_trap();
        }
    }
    else
    {
        juce::String error;
        auto loop = kalvo::RexFileLoader::loadFromMemory (body, bodySize, "fuzz.rx2", 44100.0, &error);

        if (loop.has_value())
            for (auto p : loop->slicePositions)
                if (p < 0 || p > loop->audio.getNumSamples())
                    __builtin_trap();

        if (readers.rex.openLoops != 0)
            __builtin_trap(); // a handle was not given back
    }

    return 0;
}
