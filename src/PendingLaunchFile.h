#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** The project about to be opened at launch; set only while the main component
    is being built, so that it can skip a fresh session's defaults. Message thread. */
extern juce::File pendingLaunchFile;

} // namespace kalvo
