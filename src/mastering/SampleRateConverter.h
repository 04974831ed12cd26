#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace kalvo::mastering
{

/** The high-quality sample-rate converter of the mastering workflow (deliveries
    at another rate, oversampled measurements), on libsoxr at its very high
    quality setting. A stream: feed blocks, then flush.

    Not thread-safe; one converter per job. Allocates; never for the audio thread.
*/
class SampleRateConverter
{
public:
    /** The library's name, for texts shown to the user that name the converter. */
    static constexpr const char* libraryName = "libsoxr";

    SampleRateConverter (double inputRate, double outputRate, int numChannels);
    ~SampleRateConverter();

    /** Empty when the converter works; else why it could not be made. */
    const juce::String& getError() const noexcept { return error; }

    /** Converts `numFrames` input frames and appends what comes out to `output`
        (grown as needed; its channel count is the converter's). Returns an error text. */
    juce::String process (const float* const* input, int numFrames, juce::AudioBuffer<float>& output,
                          int& outputFrames);

    /** Ends the input and appends the converter's remaining output. */
    juce::String flush (juce::AudioBuffer<float>& output, int& outputFrames);

    /** Converts a whole buffer at once. Returns an error text. */
    static juce::String convert (const juce::AudioBuffer<float>& input, double inputRate, double outputRate,
                                 juce::AudioBuffer<float>& output);

private:
    juce::String run (const float* const* input, int numFrames, juce::AudioBuffer<float>& output, int& outputFrames);

    struct Handle;
    std::unique_ptr<Handle> handle;
    double ratio = 1.0;
    int channels = 0;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleRateConverter)
};

} // namespace kalvo::mastering
