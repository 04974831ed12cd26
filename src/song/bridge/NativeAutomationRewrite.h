#pragma once

#include "song/bridge/NativeParameterTarget.h"
#include "song/playback/ParameterRuntimePlan.h"

#include <vector>

namespace kalvo::engine
{
class Edit;
}

namespace kalvo::song
{

class SongDocument;

/** Plays song automation into plug-in parameters by replacing their own
    automation curves with a piecewise-linear rendering of it, and puts the
    user's curve and value back afterwards. The user's curve is also kept in
    the plug-in's state ("KalvoSongAutomationBackup"), so that a backup that
    outlives its bridge is restored by the next refresh.

    Message thread only.
*/
namespace NativeAutomation
{
inline const juce::Identifier backupType ("KalvoSongAutomationBackup");
inline const juce::Identifier originalReadProperty ("kalvoSongOriginalAutomationRead");

/** Backs the parameter's curve up (the first time) and writes the target's
    rendering into it; nothing when the rendering is unchanged since the last
    write. generation stands for the control stream's content. The curve is
    bypassed while the target's override is active. */
void write (NativeParameterTarget&, const AutomationTarget&, const SongDocument&, juce::uint64 generation,
            engine::Edit&);

/** Puts the backed-up curve and value back and drops the backup entry. */
void restore (NativeParameterTarget&);

/** Finishes the restores a previous bridge left in the edit: every backup entry
    in a plug-in's state, and the edit's original automation read flag. */
void restorePersisted (engine::Edit&);

/** The beats where a rendering must have a point: each enabled envelope's ends
    and points, each also 1e-8 beat before, so that steps stay sharp. */
void collectEnvelopeBreakpoints (std::vector<double>& beats, const std::vector<AutomationEnvelope>&);

/** A curve point: a beat and a value in the parameter's own unit. */
struct CurvePoint
{
    double beat = 0.0;
    float value = 0.0f;
};

/** Appends the points of one segment, halving it (at most 12 times, down to
    1e-7 beat, at most 200,000 points) until it lies within 1e-4 of the range of
    a straight line; valueAt gives the true value at a beat. */
void sampleAutomationSegment (std::vector<CurvePoint>&, double startBeat, float startValue, double endBeat,
                              float endValue, int depth, const std::function<float (double)>& valueAt,
                              float rangeWidth);

inline constexpr int maxSegmentDepth = 11;
inline constexpr size_t maxCurvePoints = 200000;
} // namespace NativeAutomation

} // namespace kalvo::song
