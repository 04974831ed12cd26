#pragma once

#include "song/automation/AutomationPoint.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace kalvo::song
{

/** A span of song time holding breakpoints: startBeat <= beat < startBeat +
    lengthBeats, the points' beats relative to startBeat and sorted.

    A plain value, edited on the message thread; the bridge copies envelopes
    into plans that the audio thread evaluates (valueAt and valueIfCovering are
    allocation-free binary searches).
*/
struct AutomationEnvelope
{
    static constexpr size_t maxPoints = 1000000;

    juce::Uuid id;
    double startBeat = 0.0;
    double lengthBeats = 4.0;
    std::vector<AutomationPoint> points;
    bool enabled = true;

    /** Value at an offset from startBeat: the first value before the first point
        (and for NaN), the last after the last, 0 without points. At a point's
        exact beat the segment that starts there applies. */
    float valueAt (double offset) const noexcept;
    /** The same, starting from the segment a hint names and leaving the
        segment found in it: one step while offsets move forward. */
    float valueAt (double offset, size_t& segmentHint) const noexcept;

    /** The value at a song beat when the envelope is enabled, has points and
        covers the beat; nothing otherwise. */
    std::optional<float> valueIfCovering (double beat) const noexcept;

    /** A point at an offset that continues the segment it falls in. */
    AutomationPoint pointAt (double offset) const;

    /** A new envelope (new id, same enabled flag) holding the content between
        the song beats from and to, clipped to this envelope's span. */
    AutomationEnvelope slice (double fromBeat, double toBeat) const;

    /** Brings every number into range, sorts the points and merges points
        closer than 1e-10 beat (the later one wins). */
    void normalise();

    juce::ValueTree toValueTree() const;
    /** Accepts any tree: another type gives the default envelope, disabled;
        a missing lengthBeats reads 0. Normalised. */
    static AutomationEnvelope fromValueTree (const juce::ValueTree&);

    static const juce::Identifier treeType;
};

/** The signature of a list of envelopes (ids left out), little-endian: int64
    count; per envelope bool enabled, double start, double length, int64 point
    count; per point double beat, float value, int32 interpolation, float curve,
    curveStart and curveEnd. */
void writeEnvelopeFingerprint (juce::OutputStream&, const std::vector<AutomationEnvelope>&);

} // namespace kalvo::song
