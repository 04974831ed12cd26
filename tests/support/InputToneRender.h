#pragma once

#include "core/project/KalvoProject.h"
#include "engine/Engine.h"

#include <cmath>
#include <utility>

namespace kalvo::test
{

/** Blocks through the project's playback graph with a tone on the sound card's
    first input only; the peak of each output side over the last block. */
inline std::pair<float, float> renderToneOnTheLeftInput (KalvoProject& project, engine::Engine& engine)
{
    constexpr int blockSize = 480;
    auto& transport = project.getEdit()->getTransport();

    if (! transport.isPlaying())
        transport.play();

    auto* context = transport.getCurrentPlaybackContext();
    context->rebuildGraph (48000.0, blockSize);

    juce::AudioBuffer<float> in (engine.getDeviceManager().getCurrentAudioDevice()->getInputChannelNames().size(),
                                 blockSize);
    juce::AudioBuffer<float> out (2, blockSize);
    in.clear();

    for (int i = 0; i < blockSize; ++i)
        in.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / 48000.0f));

    // A few blocks, so that any latency of the master's chain has passed.
    for (int block = 0; block < 8; ++block)
    {
        out.clear();
        context->renderBlock (out.getArrayOfWritePointers(), 2, in.getArrayOfReadPointers(), in.getNumChannels(),
                              blockSize, -1.0);
    }

    return { out.getMagnitude (0, 0, blockSize), out.getMagnitude (1, 0, blockSize) };
}

} // namespace kalvo::test
