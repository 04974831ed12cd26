/*
 * Gives the schema migration two entry points into the mastering code: one reads a saved chain
 * tree, the other writes a bypassed default.
 */
#include "core/persistence/MasteringChainMigration.h"

#include "audio/mastering/MasteringChainTree.h"
#include "audio/mastering/MasteringState.h"

namespace kalvo
{

juce::ValueTree convertLegacyMasteringChain (const juce::ValueTree& chain)
{
    return mastering::readLegacyState (chain);
}

juce::ValueTree makeBypassedDefaultMasteringChain()
{
    auto state = mastering::initDefaultState();
    state.globalBypassed = true;
    return mastering::writeState (state);
}

} // namespace kalvo
