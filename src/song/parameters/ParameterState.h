#pragma once

#include "song/parameters/ParameterBinding.h"

#include <optional>
#include <vector>

namespace kalvo::song
{

/** One binding's values along the precedence of song automation: base, then
    clip value, then song value (automationValue), then a live override
    (controlledValue), then modulation (finalValue). Plain values, except
    modulation (a normalised offset). */
struct ParameterState
{
    float baseValue = 0.0f;
    float automationValue = 0.0f;
    float controlledValue = 0.0f;
    float finalValue = 0.0f;
    float modulation = 0.0f;
    bool hasClipValue = false;
    bool hasSongValue = false;
    bool hasOverride = false;
};

/** The state of a binding for a base value and the normalised clip, song and
    override values that apply (each optional) and a modulation offset; the
    order the song automation plug-in evaluates in. Any thread. */
ParameterState evaluateParameterState (const ParameterBinding&, float baseValue, std::optional<float> clipValue,
                                       std::optional<float> songValue, std::optional<float> overrideValue,
                                       float modulation) noexcept;

/** A binding and a plain value for it. */
struct BindingValue
{
    ParameterBindingPtr binding;
    float value = 0.0f;
};

/** Applies each finite value whose binding is alive and has applyValue, and
    records it as the last applied value (putting values back on release,
    starting values on activation). */
void applyTargetValues (const std::vector<BindingValue>&);

} // namespace kalvo::song
