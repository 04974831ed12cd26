/*
 * Evaluates, cuts, repairs and stores automation envelopes. Evaluation finds the segment around an
 * offset and hands its two points to interpolateAutomationPoints, where the left point decides the
 * shape. pointAt and slice cut a segment by narrowing its curveStart to curveEnd range, so that
 * both pieces follow the old curve. The searches need points sorted by beat, which normalise
 * establishes and fromValueTree ends with; edits that break the order need it before the next
 * evaluation.
 */
#include "song/automation/AutomationEnvelope.h"

#include "song/document/SongTime.h"
#include "song/document/SongUuid.h"

#include <algorithm>
#include <cmath>

namespace kalvo::song
{

namespace
{
namespace ids
{
const juce::Identifier id ("id");
const juce::Identifier startBeat ("startBeat");
const juce::Identifier lengthBeats ("lengthBeats");
const juce::Identifier enabled ("enabled");
const juce::Identifier point ("Point");
const juce::Identifier beat ("beat");
const juce::Identifier value ("value");
const juce::Identifier interpolation ("interpolation");
const juce::Identifier curve ("curve");
const juce::Identifier curveStart ("curveStart");
const juce::Identifier curveEnd ("curveEnd");
}

constexpr double mergeDistanceBeats = 1.0e-10;
constexpr float minCurveSpan = 1.0e-10f;

/** The first point whose beat is above x. */
std::vector<AutomationPoint>::const_iterator firstAfter (const std::vector<AutomationPoint>& points, double x) noexcept
{
    return std::upper_bound (points.begin(), points.end(), x,
                             [] (double b, const AutomationPoint& p) { return b < p.beat; });
}

/** The share of the bend reached at offset x inside the segment p_i -> p_(i+1). */
float curvePosition (const AutomationPoint& p0, const AutomationPoint& p1, double x) noexcept
{
    const auto span = p1.beat - p0.beat;

    if (! (span > 0.0))
        return p0.curveStart;

    // A segment of 4 beats with the range 0 to 1 gives 0.25 at x = 1; if it already shows only 0.5
    // to 1, the same spot gives 0.625, so a cut piece can be cut again.
    return p0.curveStart + (p0.curveEnd - p0.curveStart) * (float) ((x - p0.beat) / span);
}

}

float interpolateAutomationPoints (const AutomationPoint& p0, const AutomationPoint& p1, double x) noexcept
{
    if (p0.interpolation == AutomationInterpolation::step || p0.beat >= p1.beat)
        return p0.value;

    auto t = clampUnit ((float) ((x - p0.beat) / (p1.beat - p0.beat)));

    if (p0.interpolation == AutomationInterpolation::curve)
    {
        // The bend becomes an exponent from 1/16 to 16: curve 0 gives 1, a straight line, and
        // curve 0.5 gives 4, which starts slowly and rises late.
        const auto k = std::exp2 (4.0f * p0.curve);

        if (p0.curveStart <= 0.0f && p0.curveEnd >= 1.0f)
        {
            t = std::pow (t, k);
        }
        else
        {
            // The segment shows only part of the bend, so the power curve is evaluated at u inside
            // that part and rescaled to run from 0 to 1. With k = 2, the range 0.5 to 1 and t =
            // 0.5, u is 0.75 and t becomes (0.5625 - 0.25) / 0.75, about 0.417.
            const auto a0 = std::pow (clampUnit (p0.curveStart), k);
            const auto a1 = std::pow (clampUnit (p0.curveEnd), k);

            if (a1 - a0 > minCurveSpan)
            {
                const auto u = p0.curveStart + (p0.curveEnd - p0.curveStart) * t;
                t = clampUnit ((std::pow (clampUnit (u), k) - a0) / (a1 - a0));
            }
        }
    }

    return clampUnit (p0.value + (p1.value - p0.value) * t);
}

//==============================================================================
const juce::Identifier AutomationEnvelope::treeType ("AutomationEnvelope");

float AutomationEnvelope::valueAt (double x) const noexcept
{
    if (points.empty())
        return 0.0f;

    // NaN has to be caught here: it fails every comparison and would send the search to the end of
    // the list.
    if (std::isnan (x) || x <= points.front().beat)
        return points.front().value;

    if (x >= points.back().beat)
        return points.back().value;

    if (points.size() == 2)
        return interpolateAutomationPoints (points[0], points[1], x);

    // x now lies strictly between the first and last beats, so next is neither begin nor end and
    // next - 1 exists.
    const auto next = firstAfter (points, x);
    return interpolateAutomationPoints (*(next - 1), *next, x);
}

float AutomationEnvelope::valueAt (double x, size_t& segment) const noexcept
{
    if (points.size() < 3)
        return valueAt (x);

    if (std::isnan (x) || x <= points.front().beat)
        return points.front().value;

    if (x >= points.back().beat)
        return points.back().value;

    const auto inside = [this, x] (size_t i)
    { return i + 1 < points.size() && points[i].beat <= x && x < points[i + 1].beat; };

    if (! inside (segment))
    {
        if (inside (segment + 1))
            ++segment;
        else
            segment = (size_t) (firstAfter (points, x) - points.begin()) - 1;
    }

    return interpolateAutomationPoints (points[segment], points[segment + 1], x);
}

std::optional<float> AutomationEnvelope::valueIfCovering (double beat) const noexcept
{
    // The end is exclusive, so of two envelopes that meet at a beat only the later one covers it.
    if (! enabled || points.empty() || ! std::isfinite (beat) || beat < startBeat || beat >= startBeat + lengthBeats)
        return std::nullopt;

    return valueAt (beat - startBeat);
}

AutomationPoint AutomationEnvelope::pointAt (double x) const
{
    AutomationPoint p;
    p.beat = x;
    p.value = valueAt (x);

    const auto next = firstAfter (points, x);

    if (next != points.begin() && next != points.end())
    {
        const auto& pi = *(next - 1);
        p.interpolation = pi.interpolation;
        p.curve = pi.curve;
        p.curveEnd = pi.curveEnd;
        // curveEnd is copied and curveStart moves to the cut, so the new point draws just the rest
        // of the bend.
        p.curveStart = curvePosition (pi, *next, x);
    }

    return p;
}

AutomationEnvelope AutomationEnvelope::slice (double a, double b) const
{
    const auto s = startBeat, e = startBeat + lengthBeats;
    // Both ends are clamped into the span and kept in order: for an envelope over 4 to 8, slice
    // (2, 6) gives 4 to 6, and slice (9, 12) gives an empty piece at 8.
    const auto c = a < s ? s : std::min (a, e);
    const auto d = b < c ? c : (b > e ? e : b);

    AutomationEnvelope result;
    result.enabled = enabled;
    result.startBeat = c;
    result.lengthBeats = d - c;

    if (! points.empty() && d - c > 0.0)
    {
        const auto from = c - s, to = d - s;
        result.points.push_back (pointAt (from));

        // Points exactly on a border are left out, because pointAt supplies the one there.
        for (const auto& p : points)
            if (p.beat > from && p.beat < to)
                result.points.push_back (p);

        const auto next = firstAfter (points, to);

        // The new end cuts the last segment short, so its curveEnd moves to the cut. This must
        // come before the end point is added, while back() is still the point that starts the
        // segment. A point exactly at the cut leaves the segment whole.
        if (next != points.begin() && next != points.end() && (next - 1)->beat < to)
            result.points.back().curveEnd = curvePosition (*(next - 1), *next, to);

        result.points.push_back (pointAt (to));

        for (auto& p : result.points)
            p.beat -= from;
    }

    return result;
}

void AutomationEnvelope::normalise()
{
    startBeat = clampBeat (startBeat);
    lengthBeats = std::min (clampBeat (lengthBeats), maxAutomationBeat - startBeat);

    // The cut comes before the sort, so it keeps the first maxPoints in list order, not those with
    // the earliest beats.
    if (points.size() > maxPoints)
        points.resize (maxPoints);

    for (auto& p : points)
    {
        p.beat = std::min (lengthBeats, clampBeat (p.beat));
        p.value = clampUnit (p.value);
        p.curve = std::isfinite (p.curve) ? juce::jlimit (-1.0f, 1.0f, p.curve) : 0.0f;

        if (p.interpolation < AutomationInterpolation::linear || p.interpolation > AutomationInterpolation::curve)
            p.interpolation = AutomationInterpolation::linear;

        p.curveStart = clampUnit (p.curveStart);
        p.curveEnd = clampUnit (p.curveEnd);

        // An empty or reversed range shows no part of the bend, so the whole bend is used instead.
        if (p.curveStart >= p.curveEnd)
        {
            p.curveStart = 0.0f;
            p.curveEnd = 1.0f;
        }
    }

    // The stable sort keeps points on the same beat in list order, which lets the merge below
    // prefer the one added later.
    std::stable_sort (points.begin(), points.end(),
                      [] (const AutomationPoint& x, const AutomationPoint& y) { return x.beat < y.beat; });

    size_t kept = 0;

    for (size_t i = 0; i < points.size(); ++i)
    {
        // The kept point is replaced whole, beat and shape included: beats 1, 1, 2 leave the
        // second and third points.
        if (kept > 0 && std::abs (points[i].beat - points[kept - 1].beat) < mergeDistanceBeats)
            points[kept - 1] = points[i];
        else
            points[kept++] = points[i];
    }

    points.resize (kept);
}

juce::ValueTree AutomationEnvelope::toValueTree() const
{
    juce::ValueTree tree (treeType);
    tree.setProperty (ids::id, SongUuid::toHex (id), nullptr);
    tree.setProperty (ids::startBeat, startBeat, nullptr);
    tree.setProperty (ids::lengthBeats, lengthBeats, nullptr);
    tree.setProperty (ids::enabled, enabled, nullptr);

    for (const auto& p : points)
    {
        juce::ValueTree point (ids::point);
        point.setProperty (ids::beat, p.beat, nullptr);
        point.setProperty (ids::value, (double) p.value, nullptr);
        point.setProperty (ids::interpolation, p.interpolation, nullptr);
        point.setProperty (ids::curve, (double) p.curve, nullptr);
        point.setProperty (ids::curveStart, (double) p.curveStart, nullptr);
        point.setProperty (ids::curveEnd, (double) p.curveEnd, nullptr);
        tree.appendChild (point, nullptr);
    }

    return tree;
}

AutomationEnvelope AutomationEnvelope::fromValueTree (const juce::ValueTree& tree)
{
    AutomationEnvelope envelope;

    if (! tree.hasType (treeType))
    {
        envelope.enabled = false;
        return envelope;
    }

    envelope.id = SongUuid::readProperty (tree, ids::id);
    envelope.startBeat = (double) tree.getProperty (ids::startBeat, 0.0);
    envelope.lengthBeats = (double) tree.getProperty (ids::lengthBeats, 0.0);
    envelope.enabled = (bool) tree.getProperty (ids::enabled, true);

    for (const auto& child : tree)
    {
        if (envelope.points.size() >= maxPoints)
            break;

        if (! child.hasType (ids::point))
            continue;

        AutomationPoint p;
        p.beat = (double) child.getProperty (ids::beat, 0.0);
        p.value = (float) (double) child.getProperty (ids::value, 0.0);
        // Anything but 0..2 becomes linear when normalised; the clamp keeps the cast defined.
        const auto interpolation = (double) child.getProperty (ids::interpolation, 0.0);
        p.interpolation = std::isfinite (interpolation) ? (int) juce::jlimit (-1.0, 3.0, interpolation) : 0;
        p.curve = (float) (double) child.getProperty (ids::curve, 0.0);
        p.curveStart = (float) (double) child.getProperty (ids::curveStart, 0.0);
        p.curveEnd = (float) (double) child.getProperty (ids::curveEnd, 1.0);
        envelope.points.push_back (p);
    }

    // Stored points may be unsorted or out of range. With a length of 0, all points land on beat 0
    // and merge into the last one.
    envelope.normalise();
    return envelope;
}

void writeEnvelopeFingerprint (juce::OutputStream& out, const std::vector<AutomationEnvelope>& envelopes)
{
    // Counts come before their items, so envelopes that split the same points differently do not
    // write the same bytes.
    out.writeInt64 ((juce::int64) envelopes.size());

    for (const auto& e : envelopes)
    {
        out.writeBool (e.enabled);
        out.writeDouble (e.startBeat);
        out.writeDouble (e.lengthBeats);
        out.writeInt64 ((juce::int64) e.points.size());

        for (const auto& p : e.points)
        {
            out.writeDouble (p.beat);
            out.writeFloat (p.value);
            out.writeInt (p.interpolation);
            out.writeFloat (p.curve);
            out.writeFloat (p.curveStart);
            out.writeFloat (p.curveEnd);
        }
    }
}

} // namespace kalvo::song
