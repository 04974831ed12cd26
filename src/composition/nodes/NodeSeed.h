#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kalvo
{

/** The seed of one node from a seed that many nodes share (the project's, or a
    song recipe's): the shared seed XOR the 64-bit hash of the node's id text. Two
    identical nodes so draw different numbers, and each the same ones again from
    the same shared seed, live and in a compiled song alike. */
inline std::uint64_t nodeSeed (std::uint64_t sharedSeed, const juce::String& idText) noexcept
{
    return sharedSeed ^ (std::uint64_t) idText.hashCode64();
}

} // namespace kalvo
