#pragma once

#include "composition/modulation/ModulationCurve.h"

#include <juce_core/juce_core.h>

namespace kalvo
{

/** One route of the modulation matrix: a source feeding a target. */
struct ModulationRoute
{
    static constexpr float minDepth = -1.0f, maxDepth = 1.0f;
    static constexpr float minRateMultiplier = 0.25f, maxRateMultiplier = 4.0f;

    juce::Uuid sourceId = juce::Uuid::null();
    juce::String targetId;
    float depth = 1.0f; // scales the curve output
    bool bipolar = true; // false maps the source value v to (v + 1) / 2 first
    float rateMultiplier = 1.0f; // exactly 1 reads the source's own value
    CurveType curveType = CurveType::linear;
    bool bypassed = false; // never resolved, contributes nothing
    juce::Uuid id; // a new random id
};

} // namespace kalvo
