#pragma once

namespace kalvo::mastering
{

/** The setting of one compressor: the glue compressor or one band of the multiband one. */
struct DynamicsBand
{
    float thresholdDb = -18.0f;
    float ratio = 1.25f; // x:1
    float attackMs = 30.0f;
    float releaseMs = 180.0f;
    float kneeDb = 6.0f;
    float makeupDb = 0.0f;
    float rangeDb = 1.0f; // the largest gain reduction allowed

    bool operator== (const DynamicsBand&) const = default;
};

} // namespace kalvo::mastering
