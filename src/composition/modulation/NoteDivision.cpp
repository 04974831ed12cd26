/*
 * Turns a note division index into its length in beats and its display name, from two lists that
 * must keep the same order.
 */
#include "composition/modulation/NoteDivision.h"

#include <array>

namespace kalvo::NoteDivision
{

namespace
{
// A dot multiplies by 1.5 and a triplet by 2/3: "1/8." is 0.75 beats.
constexpr std::array<double, count> beatsPerDivision { 4.0, 2.0,   1.5,       1.0,  0.75,      2.0 / 3.0,
                                                       0.5, 0.375, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };
}

double toBeats (int index) noexcept
{
    return juce::isPositiveAndBelow (index, count) ? beatsPerDivision[(size_t) index] : 1.0;
}

const juce::StringArray& getNames()
{
    static const juce::StringArray names { "1/1", "1/2",   "1/4.", "1/4",  "1/8.",  "1/4T",
                                           "1/8", "1/16.", "1/8T", "1/16", "1/16T", "1/32" };
    return names;
}

} // namespace kalvo::NoteDivision
