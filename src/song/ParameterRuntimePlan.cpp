#include "song/ParameterRuntimePlan.h"

#include "song/SongTime.h"

#include <cmath>

namespace kalvo::song
{

namespace
{
/** The last covering envelope's value, when finite. */
bool lastCovering (const std::vector<AutomationEnvelope>& envelopes, double beat, float& value) noexcept
{
    for (auto e = envelopes.rbegin(); e != envelopes.rend(); ++e)
    {
        if (const auto v = e->valueIfCovering (beat))
        {
            if (std::isfinite (*v))
            {
                value = *v;
                return true;
            }

            return false;
        }
    }

    return false;
}
}

void ParameterRuntimePlan::apply (double beat) const noexcept
{
    for (const auto& target : targets)
    {
        const auto* binding = target.binding.get();

        if (binding == nullptr || ! binding->alive.load (std::memory_order_acquire))
            continue;

        float v = 0.0f;

        if (! lastCovering (target.songEnvelopes, beat, v) && ! lastCovering (target.clipEnvelopes, beat, v))
            v = binding->convertTo0to1 (target.baseValue);

        if (target.runtimeOverride != nullptr)
            if (const auto held = target.runtimeOverride->get())
                v = *held;

        auto m = 0.0f;

        if (target.controlStream != nullptr && ! target.controlStream->points.empty() && std::isfinite (beat))
            m = target.controlStream->valueAt (beat);

        m += target.modulationOffset;

        if (! std::isfinite (m))
            m = 0.0f;

        target.binding->setValue (binding->convertFrom0to1 (clampUnit (v) + m));
    }
}

} // namespace kalvo::song
