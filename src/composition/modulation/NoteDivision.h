#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** The note divisions tempo-synced sources lock to, a beat being a quarter note. */
namespace NoteDivision
{
inline constexpr int count = 12;

/** Beats of one division: index 0 "1/1" is 4 beats ... 11 "1/32" is 0.125; any
    other index counts as 1 beat. */
double toBeats (int index) noexcept;

/** "1/1", "1/2", "1/4.", "1/4", "1/8.", "1/4T", "1/8", "1/16.", "1/8T", "1/16", "1/16T", "1/32". */
const juce::StringArray& getNames();
}

inline double noteDivisionToBeats (int index) noexcept { return NoteDivision::toBeats (index); }
inline const juce::StringArray& getNoteDivisionNames() { return NoteDivision::getNames(); }

} // namespace kalvo
