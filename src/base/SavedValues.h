#pragma once

#include "base/FiniteRange.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <limits>

namespace kalvo
{

/** Readers for numbers in saved node trees that a damaged file must not turn
    into NaN, infinities or values far outside what the node can play. A value
    that is missing, not finite or not a number reads as the fallback; one
    outside the range is clamped into it. Values in range read unchanged.
*/
namespace SavedValues
{
/** Beats beyond which saved lengths, positions and durations are clamped:
        far longer than any piece, small enough to keep beat arithmetic exact. */
inline constexpr double maxBeats = 1.0e6;

/** Learned counts beyond this load as it, so that learning on never overflows them. */
inline constexpr int maxLearnedCount = 1000000000;

inline double readDouble (const juce::ValueTree& tree, const juce::Identifier& key, double fallback, double minimum,
                          double maximum)
{
    return limitFinite (minimum, maximum, (double) tree.getProperty (key, fallback), fallback);
}

inline float readFloat (const juce::ValueTree& tree, const juce::Identifier& key, float fallback, float minimum,
                        float maximum)
{
    return (float) readDouble (tree, key, (double) fallback, (double) minimum, (double) maximum);
}

/** Reads through a double, so that NaN or a huge number never reaches an int
        conversion; fractions are cut towards zero as an integer read would. */
inline int readInt (const juce::ValueTree& tree, const juce::Identifier& key, int fallback,
                    int minimum = std::numeric_limits<int>::min(), int maximum = std::numeric_limits<int>::max())
{
    const auto value = (double) tree.getProperty (key, fallback);
    return std::isfinite (value) ? (int) juce::jlimit ((double) minimum, (double) maximum, value) : fallback;
}

/** A length, loop point or time in beats: finite and within ±maxBeats. */
inline double readBeats (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    return readDouble (tree, key, fallback, -maxBeats, maxBeats);
}
}

} // namespace kalvo
