/*
 * Supplies the default mastering settings and repairs settings that come from elsewhere.
 * initDefaultState lays the EQ layout over the member defaults, while sanitizeState mends its own
 * copy field by field and returns it, taking most fallbacks from freshly constructed default
 * objects. The order of repairs counts where one limit rests on another value: the lower value has
 * to be valid before it can bound the higher one.
 */
#include "audio/mastering/MasteringState.h"

#include "base/FiniteRange.h"

#include <algorithm>

namespace kalvo::mastering
{

namespace
{
void clampField (float& value, float lowest, float highest, float fallback) noexcept
{
    value = limitFinite (lowest, highest, value, fallback);
}

// Leaves three ascending crossovers between 30 and 18000 Hz, each at least 1.1 times the one below
// it. Three equal values of 1000 become 1000, 1100 and 1210.
void sanitizeCrossovers (std::array<float, 3>& c, const std::array<float, 3>& fallbacks) noexcept
{
    // Non-finite values have to go before the sort, because a NaN breaks the ordering std::sort
    // relies on.
    for (size_t i = 0; i < c.size(); ++i)
        clampField (c[i], 30.0f, 18000.0f, fallbacks[i]);

    std::sort (c.begin(), c.end());
    // These caps leave room for the spacing above them: 1.1 * 14000 is 15400, under 16000, and 1.1
    // * 16000 is 17600, under 18000. Three values of 18000 end as 14000, 16000 and 18000.
    c[0] = std::min (c[0], 14000.0f);
    c[1] = c[1] > 16000.0f ? 16000.0f : std::max (c[1], 1.1f * c[0]);
    c[2] = c[2] > 18000.0f ? 18000.0f : std::max (c[2], 1.1f * c[1]);
}

void sanitizeDynamicsBand (DynamicsBand& b) noexcept
{
    const DynamicsBand d;
    clampField (b.thresholdDb, -60.0f, 0.0f, d.thresholdDb);
    clampField (b.ratio, 1.0f, 20.0f, d.ratio);
    clampField (b.attackMs, 0.1f, 200.0f, d.attackMs);
    clampField (b.releaseMs, 10.0f, 2000.0f, d.releaseMs);
    clampField (b.kneeDb, 0.0f, 24.0f, d.kneeDb);
    clampField (b.makeupDb, -24.0f, 24.0f, d.makeupDb);
    clampField (b.rangeDb, 0.0f, 36.0f, d.rangeDb);
}

// Six entries that are in range and distinct must name every reorderable module once, so no final
// count is needed. { 0, 1, 2, 3, 4, 4 } fails at the second 4, and the Maximizer's index 6 fails
// the range test.
bool isPermutationOfReorderableModules (const std::array<int, numReorderableModules>& order) noexcept
{
    std::array<bool, numReorderableModules> seen {};

    for (auto m : order)
    {
        // The range tests come first so that seen is not read out of bounds.
        if (m < 0 || m >= numReorderableModules || seen[(size_t) m])
            return false;

        seen[(size_t) m] = true;
    }

    return true;
}
} // namespace

const char* moduleId (int index) noexcept
{
    // Entries stand in ModuleIndex order; a new module needs its entry at the same position here
    // and in moduleDisplayName.
    static constexpr const char* ids[] = { "eq", "clean", "bass", "dynamics", "color", "imager", "maximizer" };
    return index >= 0 && index < numModules ? ids[index] : "unknown";
}

const char* moduleDisplayName (int index) noexcept
{
    static constexpr const char* names[] = { "EQ", "Clean", "Bass", "Dynamics", "Color", "Imager", "Maximizer" };
    return index >= 0 && index < numModules ? names[index] : "Unknown";
}

MasteringState initDefaultState() noexcept
{
    struct Layout
    {
        float frequency;
        int type;
        bool enabled;
    };

    // One entry per band, in band order. The outer two filters start disabled, and fields without
    // a column here keep their EQBand defaults.
    static constexpr Layout layout[numEqBands] = {
        { 30.0f, EQBand::highPass, false },    { 100.0f, EQBand::lowShelf, true },  { 400.0f, EQBand::bell, true },
        { 1000.0f, EQBand::bell, true },       { 2500.0f, EQBand::bell, true },     { 6000.0f, EQBand::bell, true },
        { 12000.0f, EQBand::highShelf, true }, { 16000.0f, EQBand::lowPass, false }
    };

    MasteringState s;

    for (size_t b = 0; b < (size_t) numEqBands; ++b)
    {
        s.eq[b].frequency = layout[b].frequency;
        s.eq[b].type = layout[b].type;
        s.eq[b].enabled = layout[b].enabled;
    }

    return s;
}

MasteringState sanitizeState (MasteringState s) noexcept
{
    const MasteringState d;

    if (s.quality != MasteringState::performance && s.quality != MasteringState::finalize)
        s.quality = MasteringState::performance;

    clampField (s.inputGainDb, -60.0f, 24.0f, 0.0f);

    // A bad order is replaced whole, since mending single entries could leave a module twice or
    // not at all.
    if (! isPermutationOfReorderableModules (s.order))
        s.order = d.order;

    for (auto& b : s.eq)
    {
        const EQBand e;
        clampField (b.frequency, 20.0f, 20000.0f, e.frequency);
        clampField (b.gainDb, -18.0f, 18.0f, e.gainDb);
        clampField (b.q, 0.1f, 12.0f, e.q);

        if (b.type < EQBand::highPass || b.type > EQBand::lowPass)
            b.type = EQBand::bell;

        if (b.channel < EQBand::stereo || b.channel > EQBand::side)
            b.channel = EQBand::stereo;

        clampField (b.dynamicRangeDb, -18.0f, 18.0f, e.dynamicRangeDb);
        clampField (b.thresholdDb, -60.0f, 0.0f, e.thresholdDb);
        clampField (b.attackMs, 0.1f, 200.0f, e.attackMs);
        clampField (b.releaseMs, 10.0f, 2000.0f, e.releaseMs);
    }

    clampField (s.cleanAmount, 0.0f, 1.0f, d.cleanAmount);
    clampField (s.cleanMaxCutDb, 0.0f, 12.0f, d.cleanMaxCutDb);
    clampField (s.cleanLowHz, 20.0f, 16000.0f, d.cleanLowHz);
    // The lower bound is the cleanLowHz repaired just above, at most 16000, so the range cannot
    // turn over. A low of 5000 with a high of 300 gives a high of 5000.
    clampField (s.cleanHighHz, s.cleanLowHz, 20000.0f, d.cleanHighHz);

    clampField (s.bassWeightDb, -6.0f, 6.0f, d.bassWeightDb);
    clampField (s.bassPunch, -1.0f, 1.0f, d.bassPunch);
    clampField (s.bassSustain, -1.0f, 1.0f, d.bassSustain);
    clampField (s.bassHarmonics, 0.0f, 1.0f, d.bassHarmonics);

    sanitizeDynamicsBand (s.glue);

    for (auto& b : s.dynamicsBands)
        sanitizeDynamicsBand (b);

    sanitizeCrossovers (s.dynamicsCrossoverHz, d.dynamicsCrossoverHz);
    sanitizeCrossovers (s.imagerCrossoverHz, d.imagerCrossoverHz);

    clampField (s.detectorHighPassHz, 20.0f, 500.0f, d.detectorHighPassHz);
    clampField (s.colorDriveDb, 0.0f, 24.0f, d.colorDriveDb);
    clampField (s.colorMix, 0.0f, 1.0f, d.colorMix);
    clampField (s.clipDriveDb, 0.0f, 18.0f, d.clipDriveDb);

    for (auto& w : s.imagerWidth)
        clampField (w, 0.0f, 2.0f, 1.0f);

    clampField (s.maximizerDriveDb, -12.0f, 24.0f, d.maximizerDriveDb);
    clampField (s.ceilingDb, -12.0f, 0.0f, d.ceilingDb);
    clampField (s.maximizerReleaseMs, 10.0f, 2000.0f, d.maximizerReleaseMs);
    clampField (s.stereoLink, 0.0f, 1.0f, d.stereoLink);

    return s;
}

} // namespace kalvo::mastering
