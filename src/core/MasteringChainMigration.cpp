#include "core/MasteringChainMigration.h"

namespace kalvo
{

namespace
{
const juce::Identifier masteringChainTag ("MasteringChain");
const juce::Identifier engineVersionProperty ("engineVersion");
const juce::Identifier legacySnapshotTag ("LegacySnapshot");
}

juce::ValueTree convertLegacyMasteringChain (const juce::ValueTree& chain)
{
    if (! chain.hasType (masteringChainTag))
        return {};

    if ((int) chain.getProperty (engineVersionProperty, 1) > 1)
    {
        auto current = chain.createCopy();

        for (auto snapshot = current.getChildWithName (legacySnapshotTag); snapshot.isValid();
             snapshot = current.getChildWithName (legacySnapshotTag))
            current.removeChild (snapshot, nullptr);

        return current;
    }

    // First-engine chains become the mastering chain's default state here once
    // the chain's saved form is part of Kalvo; until then they are kept as they are.
    return {};
}

juce::ValueTree makeBypassedDefaultMasteringChain()
{
    // Written by the mastering chain's own state writer once it is part of Kalvo.
    return {};
}

} // namespace kalvo
