#pragma once

#include <algorithm>

namespace kalvo
{

/** Edits of a state's length and loop region (beats) shared by patterns and
    rhythms; a state has length, loopStart and loopEnd (negative: to the length).
    The caller holds the graph lock. */
namespace LoopRangeEdits
{
template <typename State>
void setLoopStart (State& state, double beats)
{
    state.loopStart = beats < 0.0 ? 0.0 : std::min (state.length, beats);
}

/** A negative end loops to the length. The end stays within the state: a start
    too near it moves back instead. */
template <typename State>
void setLoopEnd (State& state, double beats, double minimumLoop)
{
    if (beats < 0.0)
    {
        state.loopEnd = -1.0;
        return;
    }

    state.loopEnd = std::min (state.length, std::max (beats, state.loopStart + minimumLoop));
    state.loopStart = std::min (state.loopStart, std::max (0.0, state.loopEnd - minimumLoop));
}

/** A loop that would end past the shortened state would play silence there. */
template <typename State>
void setLength (State& state, double beats, double minimumLength)
{
    state.length = std::max (beats, minimumLength);

    if (state.loopStart > state.length)
        state.loopStart = 0.0;
    if (state.loopEnd > state.length)
        state.loopEnd = -1.0;
}
} // namespace LoopRangeEdits

} // namespace kalvo
