/*
 * Works out the value of each automated parameter at a beat and sends it through the parameter's
 * binding. prepareForPlayback builds one cursor per target, matched by index, and apply reads the
 * envelopes through them, or searches the envelope lists when there are no matching cursors. Both
 * ways end in the same steps: override, modulation, clamp and conversion to plain units.
 */
#include "song/playback/ParameterRuntimePlan.h"

#include "song/automation/EnvelopeTimeline.h"
#include "song/automation/SongAutomationLane.h"
#include "song/document/SongTime.h"

#include <cmath>

namespace kalvo::song
{

struct ParameterRuntimePlan::Cursor
{
    EnvelopeTimeline song, clip;
    size_t streamSegment = 0;
};

ParameterRuntimePlan::ParameterRuntimePlan() = default;
ParameterRuntimePlan::ParameterRuntimePlan (std::vector<AutomationTarget> t) : targets (std::move (t)) {}
ParameterRuntimePlan::~ParameterRuntimePlan() = default;

void ParameterRuntimePlan::prepareForPlayback()
{
    cursors.clear();
    cursors.reserve (targets.size());

    for (const auto& target : targets)
        cursors.push_back ({ EnvelopeTimeline (target.songEnvelopes), EnvelopeTimeline (target.clipEnvelopes), 0 });
}

void ParameterRuntimePlan::apply (double beat) const noexcept
{
    // Compares counts only: targets edited after preparing still pass, so prepare again after such
    // a change.
    const auto prepared = cursors.size() == targets.size();

    for (size_t i = 0; i < targets.size(); ++i)
    {
        const auto& target = targets[i];
        const auto* binding = target.binding.get();

        if (binding == nullptr || ! binding->alive.load (std::memory_order_acquire))
            continue;

        std::optional<float> value;
        size_t unpreparedSegment = 0;
        auto& streamSegment = prepared ? cursors[i].streamSegment : unpreparedSegment;

        if (prepared)
        {
            value = cursors[i].song.valueAt (beat);

            if (! value.has_value())
                value = cursors[i].clip.valueAt (beat);
        }
        else
        {
            value = lastCoveringValue (target.songEnvelopes, beat);

            if (! value.has_value())
                value = lastCoveringValue (target.clipEnvelopes, beat);
        }

        auto v = value.has_value() ? *value : binding->convertTo0to1 (target.baseValue);

        if (target.runtimeOverride != nullptr)
            if (const auto held = target.runtimeOverride->get())
                v = *held;

        auto m = 0.0f;

        if (target.controlStream != nullptr && ! target.controlStream->points.empty() && std::isfinite (beat))
            m = target.controlStream->valueAt (beat, streamSegment);

        m += target.modulationOffset;

        // A non-finite sum drops the offset along with the stream value, and the target plays
        // unmodulated.
        if (! std::isfinite (m))
            m = 0.0f;

        // The sum is not clamped here: v 0.9 with m 0.3 reaches convertFrom0to1 as 1.2.
        target.binding->setValue (binding->convertFrom0to1 (clampUnit (v) + m));
    }
}

} // namespace kalvo::song
