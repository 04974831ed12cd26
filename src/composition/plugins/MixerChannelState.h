#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** The channel-strip settings of one mixer channel. */
struct MixerChannelState
{
    juce::Uuid channelId; // a new random id; addresses the channel's automatable values
    float volumeDb = 0.0f; // setter range -60..6
    float pan = 0.0f; // -1 left .. 1 right
    bool muted = false;
    bool soloed = false;
    juce::String name;
    float bfx1Send = 0.0f; // send level to FX bus 1, 0..1
    float bfx2Send = 0.0f; // send level to FX bus 2, 0..1
};

} // namespace kalvo
