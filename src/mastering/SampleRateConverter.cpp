/*
 * Streams float audio through libsoxr from one sample rate to another. The constructor records a
 * failure as text, and process and flush both go through run, which returns that text before
 * touching the library. run appends at outputFrames and advances it, so a caller keeps the same
 * counter across calls to build one continuous result, or resets it to reuse the buffer. flush
 * comes last, because it tells the library that the input has ended.
 */
#include "mastering/SampleRateConverter.h"

#include <soxr.h>

#include <vector>

namespace kalvo::mastering
{

// Owns the library's converter and keeps its type out of the header. The pointer stays null when
// the constructor stops early.
struct SampleRateConverter::Handle
{
    soxr_t soxr = nullptr;
    ~Handle()
    {
        if (soxr != nullptr)
            soxr_delete (soxr);
    }
};

SampleRateConverter::SampleRateConverter (double inputRate, double outputRate, int numChannels)
    : handle (std::make_unique<Handle>()), channels (numChannels)
{
    // Written as a negated comparison so that NaN fails too; the finite test then rejects
    // infinity.
    if (! (inputRate > 0.0) || ! (outputRate > 0.0) || ! std::isfinite (inputRate) || ! std::isfinite (outputRate))
    {
        error = "The sample rate is not valid.";
        return;
    }

    if (numChannels < 1 || numChannels > 2)
    {
        error = "Only mono and stereo audio can be converted.";
        return;
    }

    ratio = outputRate / inputRate;
    // Split layout: one pointer per channel on both sides, as JUCE buffers store their samples.
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    soxr_error_t e = nullptr;
    handle->soxr = soxr_create (inputRate, outputRate, (unsigned) numChannels, &e, &io, &quality, nullptr);

    if (e != nullptr || handle->soxr == nullptr)
        error = juce::String ("The sample-rate converter could not be made: ") + soxr_strerror (e);
}

// Defined here because deleting Handle needs its full definition.
SampleRateConverter::~SampleRateConverter() = default;

juce::String SampleRateConverter::process (const float* const* input, int numFrames, juce::AudioBuffer<float>& output,
                                           int& outputFrames)
{
    // run takes a null input as the end of the stream, so a null block must not get that far.
    if (input == nullptr || numFrames < 0)
        return "No audio to convert.";

    return run (input, numFrames, output, outputFrames);
}

juce::String SampleRateConverter::flush (juce::AudioBuffer<float>& output, int& outputFrames)
{
    return run (nullptr, 0, output, outputFrames);
}

juce::String SampleRateConverter::run (const float* const* input, int numFrames, juce::AudioBuffer<float>& output,
                                       int& outputFrames)
{
    if (error.isNotEmpty())
        return error;

    size_t consumed = 0;
    bool ending = input == nullptr;

    for (;;)
    {
        // Room for the converted remainder plus 1024 spare frames: 480 frames from 48 to 96 kHz
        // give 960 + 1024 = 1984. A flush has no input and asks for 1024 at a time.
        const auto room = (int) std::ceil ((numFrames - (int) consumed) * ratio) + 1024;

        // Keeps the existing content, since frames from earlier passes or calls lie before
        // outputFrames.
        if (output.getNumChannels() != channels || output.getNumSamples() < outputFrames + room)
            output.setSize (channels, outputFrames + room, true, true, true);

        const void* in[2] = {};
        void* out[2] = {};

        for (int c = 0; c < channels; ++c)
        {
            if (! ending)
                in[c] = input[c] + consumed;

            out[c] = output.getWritePointer (c, outputFrames);
        }

        size_t used = 0, produced = 0;
        // A null input pointer signals the end of input to soxr, which then hands out what it
        // still holds.
        const auto e = soxr_process (handle->soxr, ending ? nullptr : in, (size_t) numFrames - consumed, &used, out,
                                     (size_t) room, &produced);

        if (e != nullptr)
            return juce::String ("Converting the sample rate failed: ") + e;

        // The library may take only part of the input, so the next pass continues from here. A
        // pass that fills all its room is followed by another, as more output may be waiting.
        consumed += used;
        outputFrames += (int) produced;

        // Done once the input is used up and the converter has nothing more to give now.
        if ((ending || consumed >= (size_t) numFrames) && produced < (size_t) room)
            return {};
    }
}

juce::String SampleRateConverter::convert (const juce::AudioBuffer<float>& input, double inputRate, double outputRate,
                                           juce::AudioBuffer<float>& output)
{
    SampleRateConverter converter (inputRate, outputRate, input.getNumChannels());
    int frames = 0;
    // Starts empty, to match the frame count of 0.
    output.setSize (input.getNumChannels(), 0);

    auto e = converter.process (input.getArrayOfReadPointers(), input.getNumSamples(), output, frames);

    if (e.isEmpty())
        e = converter.flush (output, frames);

    // Cuts off the spare room that run added while growing the buffer.
    if (e.isEmpty())
        output.setSize (output.getNumChannels(), frames, true, true, true);

    return e;
}

} // namespace kalvo::mastering
