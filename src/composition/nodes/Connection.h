#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** One directed edge from a source node's output port to a target node's input
    port. Both ends keep an equal copy; the source's output list is what is saved. */
struct Connection
{
    juce::Uuid sourceId = juce::Uuid::null();
    juce::Uuid targetId = juce::Uuid::null();
    int sourcePort = 0;
    int targetPort = 0;

    bool operator== (const Connection& other) const noexcept
    {
        return sourceId == other.sourceId && targetId == other.targetId && sourcePort == other.sourcePort
               && targetPort == other.targetPort;
    }

    bool operator!= (const Connection& other) const noexcept { return ! operator== (other); }
};

} // namespace kalvo
