#pragma once

#include "song/automation/AutomationEnvelope.h"
#include "song/modulation/DeterministicControlStream.h"
#include "song/parameters/ParameterBinding.h"
#include "song/playback/RuntimeParameterOverride.h"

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
    published (only the shared overrides change their values, and the
    playback cursors below).

    prepareForPlayback (message thread, after the targets are filled and
    before the plan is published) works out which envelope wins where, so that
    apply finds each value in a step or two while beats move forward; a plan
    that was not prepared is evaluated by searching, with the same result.
*/
struct ParameterRuntimePlan
{
    ParameterRuntimePlan();
    ParameterRuntimePlan (std::vector<AutomationTarget>);
    ~ParameterRuntimePlan();
    /** Not copied: the cursors point into this plan's own targets. */
    ParameterRuntimePlan (const ParameterRuntimePlan&) = delete;
    ParameterRuntimePlan& operator= (const ParameterRuntimePlan&) = delete;

    std::vector<AutomationTarget> targets;

    /** Message thread: builds the playback cursors of the targets. */
    void prepareForPlayback();

    /** Audio thread, one thread at a time per plan: sets every live target to
        its value at the beat through its binding. No allocation, no lock. */
    void apply (double beat) const noexcept;

private:
    struct Cursor;
    mutable std::vector<Cursor> cursors;
};

using ParameterRuntimePlanPtr = std::shared_ptr<const ParameterRuntimePlan>;

} // namespace kalvo::song
