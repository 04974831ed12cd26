#pragma once

namespace kalvo::mastering
{

/** One band of the mastering equaliser: a static filter, optionally made
    dynamic by a level-dependent boost or cut of the same band. */
struct EQBand
{
    enum Type
    {
        highPass = 0,
        lowShelf = 1,
        bell = 2,
        highShelf = 3,
        lowPass = 4
    };

    enum Channel
    {
        stereo = 0,
        mid = 1,
        side = 2
    };

    float frequency = 1000.0f; // Hz
    float gainDb = 0.0f;
    float q = 0.70710677f;
    int type = bell;
    int channel = stereo;
    bool enabled = false;
    float dynamicRangeDb = 0.0f; // signed: positive boosts, negative cuts; 0 leaves the band static
    float thresholdDb = -24.0f;
    float attackMs = 20.0f;
    float releaseMs = 180.0f;

    bool operator== (const EQBand&) const = default;
};

} // namespace kalvo::mastering
