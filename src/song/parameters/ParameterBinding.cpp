/*
 * Converts between a parameter's plain values, normalised 0..1 values and display text, and hands
 * plain values to the live target. The conversions depend only on the spec, and getText runs its
 * input through both so that the text names a legal value. setValue converts nothing: it passes
 * the plain value on as given.
 */
#include "song/parameters/ParameterBinding.h"

#include "song/document/SongTime.h"

#include <cmath>

namespace kalvo::song
{

namespace
{
/** The index of the nearest element (the earlier one on equal distance). */
size_t nearestIndex (const std::vector<float>& values, float x) noexcept
{
    size_t best = 0;

    // The strict comparison keeps the earlier element on a tie: in {1, 4, 16}, the value 10 is 6
    // away from both 4 and 16 and gives index 1. An empty list also gives 0, so callers test for
    // that first.
    for (size_t i = 1; i < values.size(); ++i)
        if (std::abs (values[i] - x) < std::abs (values[best] - x))
            best = i;

    return best;
}
}

ParameterBinding::ParameterBinding (SongParameterSpec s)
    : spec (std::move (s)), cachedValue (spec.defaultValue), lastAppliedValue (spec.defaultValue)
{
}

float ParameterBinding::convertTo0to1 (float x) const noexcept
{
    const auto& range = spec.range;

    if (! std::isfinite (x))
        x = spec.defaultValue;

    // An empty range has no width to divide by, so every value maps to 0.
    if (range.start >= range.end)
        return 0.0f;

    // JUCE's mapping is the conversion function when one is set, else the
    // linear or (symmetrically) skewed proportion.
    return clampUnit (range.convertTo0to1 (juce::jlimit (range.start, range.end, x)));
}

float ParameterBinding::convertFrom0to1 (float n) const noexcept
{
    const auto& range = spec.range;
    auto c = range.convertFrom0to1 (clampUnit (n));

    if (! spec.choiceValues.empty())
        c = spec.choiceValues[nearestIndex (spec.choiceValues, c)];
    else if (spec.kind != ParameterValueKind::continuous)
        c = std::round (c);

    // The snap function when one is set, else the interval and the range.
    return range.snapToLegalValue (c);
}

juce::String ParameterBinding::getText (float x) const
{
    const auto a = convertFrom0to1 (convertTo0to1 (x));

    if (spec.textFunction)
        return spec.textFunction (a);

    if (spec.kind == ParameterValueKind::toggle)
        return a >= 0.5f ? "On" : "Off";

    if (spec.kind == ParameterValueKind::choice)
    {
        // Without choice values the index is the distance from the start of the range: with start
        // 1, a value of 3 picks index 2. An index without a name falls through to the numeric text
        // below.
        const auto index = spec.choiceValues.empty() ? (int) std::round (a - spec.range.start)
                                                     : (int) nearestIndex (spec.choiceValues, a);

        if (index >= 0 && index < spec.choices.size())
            return spec.choices[index];
    }

    juce::String text;

    if (spec.kind == ParameterValueKind::continuous)
        text = juce::String (a, 2);
    else if (a == std::floor (a) && std::abs (a) < 1.0e15f)
        text = juce::String ((juce::int64) a);
    else
        text = juce::String (a);

    return spec.unit.isEmpty() ? text : text + " " + spec.unit;
}

bool ParameterBinding::setValue (float plainValue) noexcept
{
    if (! alive.load (std::memory_order_acquire) || ! applyValue || ! std::isfinite (plainValue))
        return false;

    applyValue (plainValue);
    lastAppliedValue.store (plainValue, std::memory_order_relaxed);
    return true;
}

} // namespace kalvo::song
