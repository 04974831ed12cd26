/*
 * Turns each live target's envelopes, base value, override and modulation into one normalised
 * value and hands it to the binding in plain units. Envelope and override values are used as
 * normalised already, so only the base value is converted first.
 */
#include "song/ParameterRuntimePlan.h"

#include "song/SongAutomationLane.h"
#include "song/SongTime.h"

#include <cmath>

namespace kalvo::song
{

void ParameterRuntimePlan::apply (double beat) const noexcept
{
    for (const auto& target : targets)
    {
        const auto* binding = target.binding.get();

        if (binding == nullptr || ! binding->alive.load (std::memory_order_acquire))
            continue;

        auto value = lastCoveringValue (target.songEnvelopes, beat);

        if (! value.has_value())
            value = lastCoveringValue (target.clipEnvelopes, beat);

        auto v = value.has_value() ? *value : binding->convertTo0to1 (target.baseValue);

        if (target.runtimeOverride != nullptr)
            if (const auto held = target.runtimeOverride->get())
                v = *held;

        auto m = 0.0f;

        if (target.controlStream != nullptr && ! target.controlStream->points.empty() && std::isfinite (beat))
            m = target.controlStream->valueAt (beat);

        m += target.modulationOffset;

        // A non-finite offset or stream value drops the modulation alone, so the automated value
        // still reaches the binding.
        if (! std::isfinite (m))
            m = 0.0f;

        target.binding->setValue (binding->convertFrom0to1 (clampUnit (v) + m));
    }
}

} // namespace kalvo::song
