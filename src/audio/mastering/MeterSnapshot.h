#pragma once

#include "audio/mastering/MasteringState.h"

#include <array>
#include <cstdint>

namespace kalvo::mastering
{

/** What the meters publish: levels in dBFS (-100 for silence or not measured),
    loudness in LUFS, and the engine's gain figures of the last block. A plain
    value; the defaults are the neutral snapshot. */
struct MeterSnapshot
{
    float inputPeakDb = -100.0f;
    float samplePeakDb = -100.0f;
    float truePeakDb = -100.0f; // dBTP
    float momentaryLufs = -100.0f;
    float shortTermLufs = -100.0f;
    float integratedLufs = -100.0f;
    float maxMomentaryLufs = -100.0f;
    double maxMomentarySeconds = 0.0;
    float loudnessRange = 0.0f; // LU
    float correlation = 1.0f;
    std::array<float, numModules> moduleGainDb {};
    std::array<float, numEqBands> eqBandGainDb {};
    std::array<float, numEqBands> cleanBandCutDb {};
    std::array<float, numDynamicsBands> dynamicsBandGainDb {};
    float bassFastLevel = 0.0f;
    float bassSlowLevel = 0.0f;
    double measuredSeconds = 0.0;
    std::uint64_t nonFiniteSamples = 0;

    bool operator== (const MeterSnapshot&) const = default;
};

} // namespace kalvo::mastering
