#pragma once

#include <juce_core/juce_core.h>

namespace kalvo::song
{

/** A named span of song time. */
struct SongSection
{
    static constexpr juce::uint32 defaultColour = 0xff68b7d1;

    juce::Uuid id;
    juce::String name { "Section" };
    double startBeat = 0.0;
    double lengthBeats = 32.0;
    juce::uint32 colour = defaultColour; // ARGB
};

} // namespace kalvo::song
