#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** Deletes (recursively) the direct children of folder last modified longer ago
    than maxAge; a missing folder is skipped. Returns how many entries went. */
int purgeOldFiles (const juce::File& folder, juce::RelativeTime maxAge);

} // namespace kalvo
