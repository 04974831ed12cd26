/*
 * Keeps one process-wide folder that a ScopedNodeTempFolder swaps in and its destructor swaps
 * back, so nested scopes must end in reverse order.
 */
#include "composition/nodes/NodeTempFolder.h"

namespace kalvo
{

namespace
{
juce::File& currentNodeTempFolder()
{
    static juce::File folder;
    return folder;
}
}

juce::File getCurrentNodeTempFolder() { return currentNodeTempFolder(); }

ScopedNodeTempFolder::ScopedNodeTempFolder (const juce::File& folder) : previous (currentNodeTempFolder())
{
    currentNodeTempFolder() = folder;
}

ScopedNodeTempFolder::~ScopedNodeTempFolder() { currentNodeTempFolder() = previous; }

} // namespace kalvo
