#pragma once

#include "song/AutomationEnvelope.h"
#include "song/DeterministicControlStream.h"
#include "song/ParameterBinding.h"
#include "song/RuntimeParameterOverride.h"

#include <memory>
#include <vector>

namespace kalvo::song
{

/** One automated parameter of a plan. Precedence, per beat: the last song
    envelope covering it, else the last clip envelope covering it, else the
    base value; an active runtime override replaces that; pre-rendered
    modulation is added last, in normalised units. */
struct AutomationTarget
{
    /** Skipped when empty or no longer alive. */
    ParameterBindingPtr binding;
    /** Plain value where no envelope covers the beat. */
    float baseValue = 0.0f;
    /** Values that come with clips (recipe values, clip-bound lanes), song time. */
    std::vector<AutomationEnvelope> clipEnvelopes;
    /** The song-level lanes of the parameter, song time. */
    std::vector<AutomationEnvelope> songEnvelopes;
    RuntimeParameterOverridePtr runtimeOverride;
    /** Added to the modulation, normalised. */
    float modulationOffset = 0.0f;
    ControlStreamPtr controlStream;

    /** Something beyond the base value: an envelope or a control stream. */
    bool hasContent() const noexcept
    {
        return ! clipEnvelopes.empty() || ! songEnvelopes.empty() || controlStream != nullptr;
    }
};

/** The automated targets of one track, evaluated in list order. Immutable once
    published (only the shared overrides change their values). */
struct ParameterRuntimePlan
{
    std::vector<AutomationTarget> targets;

    /** Audio thread: sets every live target to its value at the beat through
        its binding. No allocation, no lock. */
    void apply (double beat) const noexcept;
};

using ParameterRuntimePlanPtr = std::shared_ptr<const ParameterRuntimePlan>;

} // namespace kalvo::song
