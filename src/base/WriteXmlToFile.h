#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** Writes the bytes to a temporary file beside the target and moves it over
    the target once it holds exactly length bytes, creating the target's folder
    when missing. False on any failure, the target then untouched. */
bool writeXmlToFile (const juce::File& target, const char* bytes, size_t length);

} // namespace kalvo
