#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo
{

/** What the schema migration needs of the mastering chain's saved form
    ("MasteringChain" trees). Any thread. */

/** A chain of any engine version in the current form: a current chain without
    its "LegacySnapshot"; a first-engine chain as the default state, bypassed
    when it was bypassed or all four of its stages were. Invalid when the tree
    is not a chain (it is then kept). */
juce::ValueTree convertLegacyMasteringChain (const juce::ValueTree& chain);

/** The default chain with its global bypass on, for Mixer nodes of older
    files that have none. */
juce::ValueTree makeBypassedDefaultMasteringChain();

} // namespace kalvo
