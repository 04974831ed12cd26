/*
 * Makes the tempo a modulation target whose reach can be narrowed to a drift range. Both bounds
 * live in one 64-bit value that is stored and loaded whole, so a reader cannot pair the low of one
 * range with the high of another.
 */
#include "core/project/TempoModTarget.h"

#include <bit>
#include <cmath>

namespace kalvo
{

namespace
{
std::uint64_t pack (float low, float high) noexcept
{
    return ((std::uint64_t) std::bit_cast<std::uint32_t> (high) << 32) | std::bit_cast<std::uint32_t> (low);
}
}

TempoModTarget::TempoModTarget() : ModTarget (targetId, "Global:Tempo (BPM)", minBpm, maxBpm, defaultBpm) {}

TempoModTarget::~TempoModTarget() = default;

bool TempoModTarget::isValidRange (float low, float high) noexcept
{
    return std::isfinite (low) && std::isfinite (high) && low >= minRangeBpm && low < high && high <= maxRangeBpm;
}

void TempoModTarget::setDriftRange (float low, float high) noexcept
{
    // An invalid range stores 0, which unpacks to low 0 and high 0 and replaces any earlier range.
    packedRange.store (isValidRange (low, high) ? pack (low, high) : 0);
}

TempoModTarget::Range TempoModTarget::getDriftRange() const noexcept
{
    const auto packed = packedRange.load();
    return { std::bit_cast<float> ((std::uint32_t) packed), std::bit_cast<float> ((std::uint32_t) (packed >> 32)) };
}

float TempoModTarget::getMinimum() const noexcept
{
    const auto range = getDriftRange();
    return range.isSet() ? range.low : minBpm;
}

float TempoModTarget::getMaximum() const noexcept
{
    const auto range = getDriftRange();
    return range.isSet() ? range.high : maxBpm;
}

float TempoModTarget::scaleModulation (float amount) const noexcept
{
    const auto range = getDriftRange();

    if (! range.isSet())
        return amount * (maxBpm - minBpm);

    const auto base = juce::jlimit (range.low, range.high, getBaseValue());
    // Each direction scales by the room left on its side. In a range of 100 to 130 with base 110,
    // an amount of 0.5 gives +10 and -0.5 gives -5, so amounts from -1 to 1 stay inside the range.
    return amount >= 0.0f ? (range.high - base) * amount : (base - range.low) * amount;
}

} // namespace kalvo
