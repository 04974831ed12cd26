#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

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

    int getDelay() const noexcept { return delay; }

    /** Delays the channels of `audio` in place over [start, start + num). Audio thread. */
    void process (juce::AudioBuffer<float>& audio, int start, int num) noexcept
    {
        if (delay == 0)
            return;

        auto channels = juce::jmin (audio.getNumChannels(), buffer.getNumChannels());

        // Each sample swaps with the line's oldest one; done in runs up to the wrap point
        // (a run never holds a line slot twice, so it matches swapping one sample at a time).
        for (int c = 0; c < channels; ++c)
        {
            auto* data = audio.getWritePointer (c, start);
            auto* line = buffer.getWritePointer (c);
            auto index = writeIndex;

            for (int done = 0; done < num;)
            {
                auto run = juce::jmin (num - done, delay - index);
                std::swap_ranges (data + done, data + done + run, line + index);
                done += run;
                index += run;

                if (index == delay)
                    index = 0;
            }
        }

        writeIndex = (writeIndex + num) % delay;
    }

    void clear() noexcept { buffer.clear(); }

private:
    int delay = 0; // first: read by every block, a buffer's length away from the rest
    int writeIndex = 0;
    juce::AudioBuffer<float> buffer;
};

} // namespace kalvo::engine
