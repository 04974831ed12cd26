#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::engine
{

/** A fixed delay of a few channels for latency compensation; sized on the message thread. */
class DelayLine
{
public:
    void prepare (int numChannels, int delaySamples)
    {
        delay = juce::jmax (0, delaySamples);
        buffer.setSize (numChannels, juce::jmax (1, delay));
        buffer.clear();
        writeIndex = 0;
    }

    int getDelay() const noexcept  { return delay; }

    /** Delays the channels of `audio` in place over [start, start + num). Audio thread. */
    void process (juce::AudioBuffer<float>& audio, int start, int num) noexcept
    {
        if (delay == 0)
            return;

        auto channels = juce::jmin (audio.getNumChannels(), buffer.getNumChannels());

        for (int c = 0; c < channels; ++c)
        {
            auto* data = audio.getWritePointer (c, start);
            auto* line = buffer.getWritePointer (c);
            auto index = writeIndex;

            for (int i = 0; i < num; ++i)
            {
                auto delayed = line[index];
                line[index] = data[i];
                data[i] = delayed;
                if (++index == delay)
                    index = 0;
            }
        }

        writeIndex = (writeIndex + num) % delay;
    }

    void clear() noexcept  { buffer.clear(); }

private:
    juce::AudioBuffer<float> buffer;
    int delay = 0;
    int writeIndex = 0;
};

} // namespace kalvo::engine
