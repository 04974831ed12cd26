#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace kalvo
{

/** One named, ranged value of a node.

    The value and the modulation offset are written by editors on the message
    thread and by modulation on the clock thread, so each is an atomic float.
    A NaN (from a file or a modulator) would slip through every comparison, so
    the setters store the default value in place of a NaN value and 0 in place
    of a NaN offset.
*/
struct NodeParameter
{
    NodeParameter() = default;
    NodeParameter (juce::String parameterId, juce::String parameterName, float minimumValue, float maximumValue,
                   float defaultVal);
    NodeParameter (const NodeParameter& other);
    NodeParameter& operator= (const NodeParameter& other);

    juce::String name; // shown to the user
    juce::String id; // used in code, saved files and modulation
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.5f;

    float getValue() const noexcept { return value.load (std::memory_order_relaxed); }
    float getModulationOffset() const noexcept { return modulationOffset.load (std::memory_order_relaxed); }

    /** Stores v clamped to minimum..maximum; a NaN stores the default. */
    void setValue (float v) noexcept;

    /** Stores the offset as given (not clamped); a NaN stores 0. */
    void setModulationOffset (float offset) noexcept;

    /** value + modulation offset, clamped to minimum..maximum: what node logic uses. */
    float getEffectiveValue() const noexcept;

    /** v clamped to minimum..maximum, or the default when v is NaN. */
    float sanitise (float v) const noexcept;

private:
    std::atomic<float> value { 0.5f };
    std::atomic<float> modulationOffset { 0.0f };
};

} // namespace kalvo
