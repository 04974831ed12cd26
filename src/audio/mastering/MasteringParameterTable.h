#pragma once

#include "audio/mastering/ParameterSpec.h"

#include <cstddef>
#include <vector>

namespace kalvo::mastering
{

/** Room reserved in the table, and the size of the chain's override arrays. */
inline constexpr size_t parameterTableCapacity = 192;

/** The 152 rows of the automatable mastering parameters, in their fixed order
    (the row number is an interface: runtime overrides are indexed by it). */
std::vector<ParameterSpec> buildParameterTable();

/** The one process-wide table, built on the first call (thread-safe) and never
    changed afterwards. Call it once off the audio thread before using it there. */
const std::vector<ParameterSpec>& parameterSpecs();

/** The row of a parameter id, or -1. */
int findParameterRow (const juce::String& id);

} // namespace kalvo::mastering
