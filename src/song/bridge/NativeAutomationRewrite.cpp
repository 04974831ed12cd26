/*
 * Bakes an automation target into the native curve of an engine parameter and can put the original
 * back. write samples the combined value at every breakpoint, splits segments until straight lines
 * fit, and replaces the curve. Its first run saves the original both in the NativeParameterTarget
 * and in the plugin's state. restore works from the first copy, while restorePersisted needs just
 * the edit. A fingerprint of the inputs lets repeated writes return early.
 */
#include "song/bridge/NativeAutomationRewrite.h"

#include "engine/Edit.h"
#include "song/parameters/ParameterState.h"
#include "song/automation/SongAutomationLane.h"
#include "song/document/SongDocument.h"

#include <algorithm>
#include <cmath>

namespace kalvo::song::NativeAutomation
{

namespace
{
const juce::Identifier parameterEntryType ("Parameter");
const juce::Identifier parameterIdProperty ("parameterId");
const juce::Identifier explicitValueProperty ("explicitValue");
const juce::Identifier attachedProperty ("attached");

// These sizes depend on each other. A jump is drawn with a point stepEdgeBeats before it, so
// duplicateBeats must be smaller or that point would be merged away, and minSegmentBeats must be
// larger or the tiny gap would be subdivided.
constexpr double stepEdgeBeats = 1.0e-8;
constexpr double duplicateBeats = 1.0e-11;
constexpr double minSegmentBeats = 1.0e-7;
constexpr double straightTolerance = 1.0e-4;
constexpr size_t fingerprintBytes = 256;

juce::MemoryBlock fingerprintOf (const AutomationTarget& target, const SongDocument& document, juce::uint64 generation)
{
    juce::MemoryOutputStream out (fingerprintBytes);
    out.writeDouble (document.getContentEndBeat());
    // Tempo is included because a curve in seconds places its points through the tempo sequence.
    out.writeDouble (document.tempo);
    out.writeFloat (target.baseValue);
    out.writeBool (target.controlStream != nullptr);

    // The stream's points are not written; the generation number stands for them. Without a stream
    // a new generation alone causes no rewrite.
    if (target.controlStream != nullptr)
        out.writeInt64 ((juce::int64) generation);

    writeEnvelopeFingerprint (out, target.clipEnvelopes);
    writeEnvelopeFingerprint (out, target.songEnvelopes);
    return out.getMemoryBlock();
}

void removeBackupEntry (engine::Plugin& plugin, const juce::String& parameterId)
{
    auto backup = plugin.state.getChildWithName (backupType);

    if (! backup.isValid())
        return;

    // Counts down so that a removal does not shift the children still to be visited.
    for (int i = backup.getNumChildren(); --i >= 0;)
        if (backup.getChild (i)[parameterIdProperty].toString() == parameterId)
            backup.removeChild (i, nullptr);

    if (backup.getNumChildren() == 0)
        plugin.state.removeChild (backup, nullptr);
}

/** Brings a backed-up curve state into the parameter's curve state, detaching
    it again when it had no parent before the backup. */
void restoreCurve (engine::AutomatableParameter& parameter, const juce::ValueTree& saved, bool wasAttached,
                   float explicitValue)
{
    auto& curveState = parameter.getCurveState();

    if (saved.isValid())
        curveState.copyPropertiesAndChildrenFrom (saved, nullptr);

    // The copy replaced all properties, so the id is set again in case the saved state had none.
    curveState.setProperty (engine::AutomatableParameter::paramIdProperty, parameter.paramID, nullptr);

    if (! wasAttached && curveState.getParent().isValid())
        curveState.getParent().removeChild (curveState, nullptr);

    parameter.setParameter (explicitValue, juce::dontSendNotification);
    // The state was changed beneath the curve object, so the curve is reloaded before anyone is
    // told of the change.
    parameter.getCurve().reloadFromState();

    if (wasAttached)
        parameter.curveHasChanged();
    else if (auto* plugin = parameter.getPlugin())
        plugin->edit.invalidatePlaybackGraph();
}
}

void collectEnvelopeBreakpoints (std::vector<double>& beats, const std::vector<AutomationEnvelope>& envelopes)
{
    for (const auto& e : envelopes)
    {
        if (! e.enabled)
            continue;

        const auto s = e.startBeat, l = e.lengthBeats;
        beats.push_back (s);
        beats.push_back (s + l);

        // Adds a beat just before the start so that a jump stays steep. An envelope at 4 with
        // length 4 gives 4, 8, 3.99999999 and 7.99999999. The result is unsorted and may hold
        // duplicates, which write removes.
        if (s > stepEdgeBeats)
            beats.push_back (s - stepEdgeBeats);

        if (l > stepEdgeBeats)
            beats.push_back (s + l - stepEdgeBeats);

        for (const auto& p : e.points)
        {
            beats.push_back (s + p.beat);

            if (p.beat > stepEdgeBeats)
                beats.push_back (s + p.beat - stepEdgeBeats);
        }
    }
}

void sampleAutomationSegment (std::vector<CurvePoint>& points, double a, float va, double c, float vc, int depth,
                              const std::function<float (double)>& valueAt, float rangeWidth)
{
    // Keeps the division below valid for a parameter whose range has no width.
    const auto width = std::max ((double) rangeWidth, 1.0e-9);

    for (;;)
    {
        const auto m = (a + c) / 2.0, q1 = a + 0.25 * (c - a), q3 = a + 0.75 * (c - a);
        const auto vm = valueAt (m);
        // Compares three samples with the straight line from a to c. The quarter points catch an S
        // shape that crosses the line at its middle. For a square curve from 0 to 1, the middle is
        // 0.25 against 0.5, so the segment is split.
        const auto distance = std::max ({ std::abs ((double) vm - ((double) va + vc) / 2.0),
                                          std::abs ((double) valueAt (q1) - (0.75 * va + 0.25 * vc)),
                                          std::abs ((double) valueAt (q3) - (0.25 * va + 0.75 * vc)) });

        // The limits end the splitting, not the output: c is still added below, so each breakpoint
        // gets its exact value.
        if (depth > maxSegmentDepth || c - a <= minSegmentBeats || distance / width <= straightTolerance
            || points.size() >= maxCurvePoints)
            break;

        // Recurses into the left half and loops on for the right, so points are added in rising
        // beat order. The caller must already have added the point at a.
        sampleAutomationSegment (points, a, va, m, vm, depth + 1, valueAt, rangeWidth);
        a = m;
        va = vm;
        ++depth;
    }

    points.push_back ({ c, vc });
}

void write (NativeParameterTarget& native, const AutomationTarget& target, const SongDocument& document,
            juce::uint64 generation, engine::Edit& edit)
{
    auto fingerprint = fingerprintOf (target, document, generation);

    // The fingerprint counts only while a backup exists, so after restore the same inputs are
    // written again.
    if (native.backedUp && fingerprint == native.fingerprint)
        return;

    auto& parameter = *native.parameter;

    if (! native.backedUp)
    {
        // The copy must be taken before the curve is cleared below, and once only; a later write
        // would save the baked curve as the original.
        native.curveBackup = parameter.getCurveState().createCopy();
        native.attached = parameter.getCurveState().getParent().isValid();
        native.explicitValue = parameter.getCurrentExplicitValue();
        native.backedUp = true;

        auto backup = native.plugin->state.getOrCreateChildWithName (backupType, nullptr);
        juce::ValueTree entry (parameterEntryType, { { parameterIdProperty, parameter.paramID },
                                                     { explicitValueProperty, (double) native.explicitValue },
                                                     { attachedProperty, native.attached } });
        // A second copy goes into the plugin's state, so changes to the stored tree do not reach
        // native.curveBackup.
        entry.appendChild (native.curveBackup.createCopy(), nullptr);
        backup.appendChild (entry, nullptr);
    }

    // These two beats guarantee a first point and a segment of at least one beat, even for an
    // empty song.
    std::vector<double> beats { 0.0, std::max (1.0, document.getContentEndBeat()) };
    collectEnvelopeBreakpoints (beats, target.clipEnvelopes);
    collectEnvelopeBreakpoints (beats, target.songEnvelopes);

    if (target.controlStream != nullptr)
        for (const auto& p : target.controlStream->points)
            beats.push_back (p.beat);

    std::sort (beats.begin(), beats.end());
    std::vector<double> kept;

    for (const auto b : beats)
        if (kept.empty() || b - kept.back() >= duplicateBeats)
            kept.push_back (b);

    const auto& binding = *target.binding;
    const auto valueAt = [&] (double beat)
    {
        const auto modulation = target.controlStream != nullptr ? target.controlStream->valueAt (beat) : 0.0f;
        // The runtime override is left out of the baked values; an active one bypasses the curve
        // instead.
        const auto state =
            evaluateParameterState (binding, target.baseValue, lastCoveringValue (target.clipEnvelopes, beat),
                                    lastCoveringValue (target.songEnvelopes, beat), std::nullopt, modulation);
        return native.convertToNative (state.finalValue);
    };

    const auto range = parameter.getValueRange();
    std::vector<CurvePoint> points { { kept.front(), valueAt (kept.front()) } };

    // Each segment starts at the last point added, so the segments join without gaps. The start is
    // passed by value and stays valid when the vector grows.
    for (size_t i = 1; i < kept.size(); ++i)
        sampleAutomationSegment (points, points.back().beat, points.back().value, kept[i], valueAt (kept[i]), 0,
                                 valueAt, range.end - range.start);

    // Runs of equal values keep their first and last point only.
    std::vector<CurvePoint> compressed;

    for (const auto& p : points)
    {
        const auto n = compressed.size();

        // For values 5, 5, 5, 7 the third point replaces the second. Keeping the end of the run
        // makes the ramp to 7 start at the right beat.
        if (n >= 2 && compressed[n - 1].value == p.value && compressed[n - 2].value == p.value)
            compressed[n - 1] = p;
        else
            compressed.push_back (p);
    }

    auto& curve = parameter.getCurve();
    curve.clear();
    const auto inBeats = curve.getTimeBase() == engine::AutomationCurve::TimeBase::beats;

    for (const auto& p : compressed)
        curve.addPoint (inBeats ? p.beat : edit.tempoSequence.beatsToTime (p.beat), p.value);

    curve.setBypass (target.runtimeOverride != nullptr && target.runtimeOverride->isActive());
    parameter.curveHasChanged();
    native.fingerprint = std::move (fingerprint);
}

void restore (NativeParameterTarget& native)
{
    // If the parameter is no longer the current one, its curve is left alone, but the bookkeeping
    // below is still cleared.
    if (native.isParameterCurrent())
        restoreCurve (*native.parameter, native.curveBackup, native.attached, native.explicitValue);

    // Makes the next write take a new backup and ignore the old fingerprint.
    native.backedUp = false;
    native.fingerprint.reset();

    // The stored entry goes too, otherwise restorePersisted would later apply this old curve
    // again.
    if (native.plugin != nullptr && native.parameter != nullptr)
        removeBackupEntry (*native.plugin, native.parameter->paramID);
}

void restorePersisted (engine::Edit& edit)
{
    if (edit.state.hasProperty (originalReadProperty))
    {
        edit.setReadingAutomation ((bool) edit.state[originalReadProperty]);
        // Removing the property makes a second call leave the reading state alone.
        edit.state.removeProperty (originalReadProperty, nullptr);
    }

    for (auto* track : edit.getAudioTracks())
    {
        for (auto* plugin : track->pluginList)
        {
            const auto backup = plugin->state.getChildWithName (backupType);

            if (! backup.isValid())
                continue;

            for (const auto& entry : backup)
            {
                // Entries whose parameter the plugin lacks are skipped. An entry without a saved
                // curve leaves the curve's contents in place and resets the explicit value.
                if (auto parameter = plugin->getAutomatableParameterByID (entry[parameterIdProperty].toString()))
                    restoreCurve (*parameter, entry.getChild (0), (bool) entry.getProperty (attachedProperty, false),
                                  (float) (double) entry.getProperty (explicitValueProperty,
                                                                      parameter->getCurrentExplicitValue()));
            }

            // Removed after the loop, which is still iterating over this tree's children.
            plugin->state.removeChild (backup, nullptr);
        }
    }
}

} // namespace kalvo::song::NativeAutomation
