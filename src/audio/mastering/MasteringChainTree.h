#pragma once

#include "audio/mastering/MasteringState.h"

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo::mastering
{

/** The saved form of a MasteringState: a value tree of type "MasteringChain",
    "engineVersion" 2, one child per module. Any thread; allocates. */
juce::ValueTree writeState (const MasteringState&);

/** Reads a current "MasteringChain" tree onto the default state and sanitises
    it. Refuses (false, `out` untouched) another type or an "engineVersion"
    other than 2; within an accepted tree missing parts keep their defaults. */
bool readState (const juce::ValueTree&, MasteringState& out);

/** Brings an older "MasteringChain" tree to the current form (only its bypass
    survives); a current one is copied without its "LegacySnapshot" child.
    Another type gives an invalid tree. */
juce::ValueTree readLegacyState (const juce::ValueTree&);

} // namespace kalvo::mastering
