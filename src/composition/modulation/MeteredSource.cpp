/*
 * Holds the followed node's id for the derived sources and saves it on request.
 */
#include "composition/modulation/MeteredSource.h"

namespace kalvo
{

namespace
{
const juce::Identifier inputNodeKey ("inputNodeId");
}

MeteredSource::MeteredSource (int kindCode, juce::String defaultName) : ModSource (kindCode, std::move (defaultName)) {}

MeteredSource::~MeteredSource() = default;

void MeteredSource::writeInputNodeId (juce::ValueTree& tree) const
{
    // No id writes no attribute, and a missing attribute reads back as an empty string.
    if (const auto nodeId = getInputNodeId(); nodeId.isNotEmpty())
        tree.setProperty (inputNodeKey, nodeId, nullptr);
}

void MeteredSource::readInputNodeId (const juce::ValueTree& tree) { setInputNodeId (tree[inputNodeKey].toString()); }

} // namespace kalvo
