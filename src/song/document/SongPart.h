#pragma once

#include "song/document/SongSection.h"

namespace kalvo::song
{

/** A lane of the song, bound to the node (and port) its notes play into. */
struct SongPart
{
    static constexpr int maxEndpointPort = 127;

    juce::Uuid id;
    juce::String name { "Part" };
    juce::Uuid endpointNodeId = juce::Uuid::null();
    int endpointPort = 0;
    juce::uint32 colour = SongSection::defaultColour; // ARGB
    bool muted = false;
    bool solo = false;
};

} // namespace kalvo::song
