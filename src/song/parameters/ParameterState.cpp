/*
 * Layers the sources of a parameter's value in normalised form, turning each stage back into a
 * legal plain value, and applies lists of plain values to their bindings. Both functions work
 * through ParameterBinding and keep no state of their own.
 */
#include "song/parameters/ParameterState.h"

#include "song/document/SongTime.h"

#include <cmath>

namespace kalvo::song
{

ParameterState evaluateParameterState (const ParameterBinding& binding, float base, std::optional<float> clipValue,
                                       std::optional<float> songValue, std::optional<float> overrideValue,
                                       float modulation) noexcept
{
    ParameterState state;
    auto f = binding.convertTo0to1 (base);
    state.baseValue = binding.convertFrom0to1 (f);

    if (clipValue.has_value() && std::isfinite (*clipValue))
    {
        state.hasClipValue = true;
        f = clampUnit (*clipValue);
    }

    if (songValue.has_value() && std::isfinite (*songValue))
    {
        state.hasSongValue = true;
        f = clampUnit (*songValue);
    }

    state.automationValue = binding.convertFrom0to1 (f);

    if (overrideValue.has_value() && std::isfinite (*overrideValue))
    {
        state.hasOverride = true;
        f = clampUnit (*overrideValue);
    }

    state.controlledValue = binding.convertFrom0to1 (f);
    state.modulation = std::isfinite (modulation) ? modulation : 0.0f;
    // Modulation adds to the normalised f, not to the snapped controlledValue. On a linear 0..10
    // range without steps, base 5, clip 0.2, song 0.6 and modulation 0.3 give automationValue 6
    // and finalValue 9; modulation 0.7 would reach 1.3, which is clamped to 1 and gives 10.
    state.finalValue = binding.convertFrom0to1 (clampUnit (state.modulation + f));
    return state;
}

void applyTargetValues (const std::vector<BindingValue>& values)
{
    for (const auto& v : values)
    {
        if (v.binding == nullptr || ! v.binding->alive.load() || ! v.binding->applyValue || ! std::isfinite (v.value))
            continue;

        v.binding->applyValue (v.value);
        v.binding->lastAppliedValue.store (v.value);
    }
}

} // namespace kalvo::song
