#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** Writes the text as UTF-8 through the crash-safe writer, creating the
    file's folder first; false when either failed. Any thread. */
bool writeTextFileSafely (const juce::File& file, const juce::String& text);

} // namespace kalvo
