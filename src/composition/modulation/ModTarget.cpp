/*
 * Combines a base value with a summed modulation offset and passes the clamped result to a
 * callback. The public setters store first and then apply, so the callback sees the new state. The
 * two storing helpers skip that step and leave applying to their caller.
 */
#include "composition/modulation/ModTarget.h"

#include "base/FiniteRange.h"

namespace kalvo
{

ModTarget::ModTarget (juce::String targetId, juce::String targetDisplayName, float minimumValue, float maximumValue,
                      float defaultVal)
    : id (std::move (targetId)), displayName (std::move (targetDisplayName)), minimum (minimumValue),
      maximum (maximumValue), defaultValue (defaultVal), baseValue (defaultVal)
{
}

ModTarget::~ModTarget() = default;

float ModTarget::getMinimum() const noexcept { return minimum; }
float ModTarget::getMaximum() const noexcept { return maximum; }
float ModTarget::scaleModulation (float amount) const noexcept { return (getMaximum() - getMinimum()) * amount; }

float ModTarget::getModulatedValue() const noexcept
{
    const auto low = getMinimum();
    // An override may report a maximum below the minimum; the range then shrinks to the minimum.
    const auto high = std::max (low, getMaximum());
    // A sum that is not a number (inf - inf) falls back to the base.
    return limitFinite (low, high, getBaseValue() + getModulationOffset(), getBaseValue());
}

void ModTarget::applyValue()
{
    if (apply)
        apply (getModulatedValue());
}

void ModTarget::addModulation (float amount)
{
    // The sum is kept unclamped: in a range of 0..10, base 8 plus 5 hands on 10, and a further -4
    // gives 9. Non-finite amounts are skipped, but the value is still applied.
    if (std::isfinite (amount))
        modulationOffset.store (getModulationOffset() + amount, std::memory_order_relaxed);

    applyValue();
}

void ModTarget::clearModulation()
{
    modulationOffset.store (0.0f, std::memory_order_relaxed);
    applyValue();
}

void ModTarget::setBaseValue (float value)
{
    storeBaseValue (value);
    applyValue();
}

void ModTarget::storeBaseValue (float value) noexcept
{
    const auto low = getMinimum();
    const auto high = std::max (low, getMaximum());
    // A value that is not a number keeps the current base.
    baseValue.store (limitFinite (low, high, value, getBaseValue()), std::memory_order_relaxed);
}

void ModTarget::setModulationOffsetWithoutApplying (float offset) noexcept
{
    modulationOffset.store (std::isfinite (offset) ? offset : 0.0f, std::memory_order_relaxed);
}

} // namespace kalvo
