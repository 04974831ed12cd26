/*
 * Keeps a node's set value and its modulation offset apart and joins them only when read. setValue
 * clamps on the way in, the offset is stored unclamped, and getEffectiveValue clamps the sum. The
 * two atomics are loaded one after the other, so a reader may pair a new value with an older
 * offset.
 */
#include "composition/nodes/NodeParameter.h"

#include <cmath>

namespace kalvo
{

NodeParameter::NodeParameter (juce::String parameterId, juce::String parameterName, float minimumValue,
                              float maximumValue, float defaultVal)
    : name (std::move (parameterName)), id (std::move (parameterId)), minimum (minimumValue), maximum (maximumValue),
      defaultValue (defaultVal), value (defaultVal)
{
}

// An atomic can't be copied, so both are loaded and passed on; the copy keeps the current
// modulation as well.
NodeParameter::NodeParameter (const NodeParameter& other)
    : name (other.name), id (other.id), minimum (other.minimum), maximum (other.maximum),
      defaultValue (other.defaultValue), value (other.getValue()), modulationOffset (other.getModulationOffset())
{
}

NodeParameter& NodeParameter::operator= (const NodeParameter& other)
{
    name = other.name;
    id = other.id;
    minimum = other.minimum;
    maximum = other.maximum;
    defaultValue = other.defaultValue;
    // Stored without sanitise, as the range that bounded it was copied above.
    value.store (other.getValue(), std::memory_order_relaxed);
    setModulationOffset (other.getModulationOffset());
    return *this;
}

float NodeParameter::sanitise (float v) const noexcept
{
    // Must come first: a NaN fails both comparisons below and would be returned.
    if (std::isnan (v))
        return defaultValue;

    if (v < minimum)
        return minimum;

    if (v > maximum)
        return maximum;

    return v;
}

void NodeParameter::setValue (float v) noexcept { value.store (sanitise (v), std::memory_order_relaxed); }

void NodeParameter::setModulationOffset (float offset) noexcept
{
    const auto stored = std::isnan (offset) ? 0.0f : offset;
    modulationOffset.store (stored, std::memory_order_relaxed);

    if (stored != 0.0f)
        offsetGeneration.fetch_add (1, std::memory_order_release);
}

// In a range of 0 to 1, value 0.8 with offset 0.5 gives 1.0, while the stored value stays 0.8.
float NodeParameter::getEffectiveValue() const noexcept
{
    // +inf and -inf offsets together with a finite value still clamp; only
    // inf - inf can make a NaN here, and sanitise turns that into the default.
    return sanitise (getValue() + getModulationOffset());
}

} // namespace kalvo
