#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace kalvo::engine
{

/** The audio of one sampler sound, read once on the message thread and never
    changed afterwards, so voices may read it on the audio thread while the
    message thread holds the only references.
*/
class SamplerSound : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SamplerSound>;

    SamplerSound (juce::AudioBuffer<float> audio, double sourceSampleRate);

    /** Reads a whole audio file; null with an error text when it cannot be read. */
    static Ptr loadFromFile (const juce::File&, juce::AudioFormatManager&, juce::String& error);

    /** True when the sound was read from this path and the file has not changed since. */
    bool isSameFileAs (const juce::String& path) const;

    const juce::AudioBuffer<float>& getAudio() const noexcept { return audio; }
    double getSourceSampleRate() const noexcept { return sourceSampleRate; }
    double getLengthSeconds() const noexcept { return audio.getNumSamples() / sourceSampleRate; }

    static constexpr double maxLengthSeconds = 60.0 * 10.0;
    static constexpr double minSampleRate = 1000.0, maxSampleRate = 768000.0;

private:
    const juce::AudioBuffer<float> audio;
    const double sourceSampleRate;
    juce::String sourcePath;
    juce::Time sourceModificationTime;
    juce::int64 sourceSize = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerSound)
};

} // namespace kalvo::engine
