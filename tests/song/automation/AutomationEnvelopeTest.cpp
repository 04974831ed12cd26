/*
 * Checks how an envelope turns its points into values, first for a single pair of points and then
 * for whole envelopes: lookup, coverage, slicing, clean-up, storage and fingerprint. Point beats
 * count from the envelope's start, and valueAt takes such an offset, while slice and
 * valueIfCovering take song beats. Results are limited to 0 to 1. The tests share no state, so
 * they can run in any order.
 */
#include "song/automation/AutomationEnvelope.h"

#include "song/document/SongTime.h"
#include "SongTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalvo::song
{
namespace
{
using test::envelope;

// The defaults give a straight segment that uses the whole bend, from 0 to 1.
AutomationPoint point (double beat, float value, int interpolation = AutomationInterpolation::linear,
                       float curve = 0.0f, float curveStart = 0.0f, float curveEnd = 1.0f)
{
    return { beat, value, interpolation, curve, curveStart, curveEnd };
}

struct SegmentCase
{
    const char* name;
    // p0 carries the shape of the segment, so the rows leave p1 at its default shape. x is on the
    // same beat axis as both points, not a fraction of the segment.
    AutomationPoint p0, p1;
    double x;
    float expected;
};

// The curved rows fit an exponent of 16 to the power of curve: 0 gives 1, 0.25 gives 2 and -1
// gives 1/16. In the half bend, x 0.5 maps to 0.75 of the full curve, so the result is (0.5625 -
// 0.25) / 0.75, about 0.417. In the empty bend, 0.001 to the 16th is about 1e-48, too small a rise
// to scale by, and the straight value 0.5 is expected.
TEST (AutomationSegment, CurveLawsAndSegmentEnds)
{
    const SegmentCase cases[] = {
        { "linear midpoint", point (0, 0.2f), point (2, 0.6f), 1.0, 0.4f },
        { "linear before start holds start", point (0, 0.2f), point (2, 0.6f), -1.0, 0.2f },
        { "linear after end holds end", point (0, 0.2f), point (2, 0.6f), 3.0, 0.6f },
        { "step keeps the first value", point (0, 0.2f, AutomationInterpolation::step), point (2, 0.6f), 1.9, 0.2f },
        { "points at one beat give the first", point (1, 0.3f), point (1, 0.9f), 1.0, 0.3f },
        { "curve 0 is a straight line", point (0, 0.0f, AutomationInterpolation::curve, 0.0f), point (1, 1.0f), 0.25,
          0.25f },
        { "curve 1 is t^16", point (0, 0.0f, AutomationInterpolation::curve, 1.0f), point (1, 1.0f), 0.5,
          std::pow (0.5f, 16.0f) },
        { "curve -1 is t^(1/16)", point (0, 0.0f, AutomationInterpolation::curve, -1.0f), point (1, 1.0f), 0.5,
          std::pow (0.5f, 1.0f / 16.0f) },
        { "curve falling", point (0, 1.0f, AutomationInterpolation::curve, 0.25f), point (1, 0.0f), 0.5,
          1.0f - std::pow (0.5f, 2.0f) },
        { "second half of a bend", point (0, 0.0f, AutomationInterpolation::curve, 0.25f, 0.5f, 1.0f), point (1, 1.0f),
          0.5, (std::pow (0.75f, 2.0f) - 0.25f) / 0.75f },
        { "an empty bend stays linear", point (0, 0.0f, AutomationInterpolation::curve, 1.0f, 0.0f, 1.0e-3f),
          point (1, 1.0f), 0.5, 0.5f },
        { "result clamped to 1", point (0, 0.5f), point (1, 2.0f), 1.0, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (interpolateAutomationPoints (c.p0, c.p1, c.x), c.expected, 1.0e-6f) << c.name;
}

TEST (AutomationEnvelope, ValueAtWalksTheSegmentsAndHoldsBothEnds)
{
    auto e = envelope (10.0, 8.0, { { 1.0, 0.2f }, { 3.0, 0.6f }, { 5.0, 0.6f }, { 6.0, 1.0f } });
    // The shape belongs to the point that opens a segment, so this affects only 5.0 to 6.0: offset
    // 5.5 holds 0.6 where a line would give 0.8.
    e.points[2].interpolation = AutomationInterpolation::step;

    // Offsets before the first point and after the last hold the nearest point's value. NaN falls
    // back to the first value instead of spreading into the result.
    const struct
    {
        double offset;
        float expected;
    } cases[] = { { 0.0, 0.2f }, { 1.0, 0.2f }, { 2.0, 0.4f }, { 3.0, 0.6f },
                  { 5.5, 0.6f }, { 6.0, 1.0f }, { 7.9, 1.0f }, { std::nan (""), 0.2f } };

    for (const auto& c : cases)
        EXPECT_NEAR (e.valueAt (c.offset), c.expected, 1.0e-6f) << c.offset;

    // An envelope without points has nothing to hold and reads as 0.
    EXPECT_FLOAT_EQ (AutomationEnvelope().valueAt (1.0), 0.0f);
}

TEST (AutomationEnvelope, CoversItsHalfOpenSpanOnlyWhileEnabled)
{
    // Song beat 6 is offset 2, halfway from 0.25 to 0.75. The span runs from 4 up to but not
    // including 8, so an envelope that starts at 8 can follow without both covering that beat.
    auto e = envelope (4.0, 4.0, { { 0.0, 0.25f }, { 4.0, 0.75f } });
    EXPECT_FALSE (e.valueIfCovering (3.999).has_value());
    EXPECT_NEAR (*e.valueIfCovering (6.0), 0.5f, 1.0e-6f);
    EXPECT_FALSE (e.valueIfCovering (8.0).has_value()); // the end is outside
    EXPECT_FALSE (e.valueIfCovering (std::nan ("")).has_value());
    EXPECT_FALSE (e.valueIfCovering (INFINITY).has_value());

    e.enabled = false;
    EXPECT_FALSE (e.valueIfCovering (6.0).has_value());
    // No points means no coverage, even inside the span, whereas valueAt still returns a number.
    EXPECT_FALSE (envelope (0.0, 4.0, {}).valueIfCovering (1.0).has_value());
}

TEST (AutomationEnvelope, SlicesOfACurveEvaluateLikeTheWhole)
{
    auto whole =
        envelope (2.0, 8.0, { { 0.0, 0.1f }, { 4.0, 0.9f }, { 8.0, 0.3f } }, AutomationInterpolation::curve, 0.6f);
    whole.points[1].curve = -0.4f;

    // The first two cuts fall inside the first segment, 6.0 is exactly on the middle point and 7.3
    // is inside the second segment, which bends the other way.
    for (const auto cut : { 3.1, 4.0, 6.0, 7.3 })
    {
        // Part of a curve is not a full bend between its new ends, so each piece has to keep its
        // share of the old one, which curveStart and curveEnd can describe. The outer limits 0 and
        // 100 are clipped to the span 2 to 10.
        const auto left = whole.slice (0.0, cut), right = whole.slice (cut, 100.0);
        EXPECT_DOUBLE_EQ (left.startBeat, 2.0);
        EXPECT_DOUBLE_EQ (left.lengthBeats, cut - 2.0);
        EXPECT_DOUBLE_EQ (right.startBeat, cut);
        EXPECT_DOUBLE_EQ (right.lengthBeats, 10.0 - cut);
        EXPECT_NE (left.id, whole.id);

        for (double beat = 2.0; beat < 10.0; beat += 0.137)
        {
            const auto expected = *whole.valueIfCovering (beat);
            // The cut beat itself belongs to the right piece, because the left one ends just
            // before it.
            const auto piece = beat < cut ? left.valueIfCovering (beat) : right.valueIfCovering (beat);
            ASSERT_TRUE (piece.has_value()) << "cut " << cut << " beat " << beat;
            EXPECT_NEAR (*piece, expected, 2.0e-5f) << "cut " << cut << " beat " << beat;
        }
    }
}

// In these rows the result starts inside the old span or at one of its ends, and its length does
// not go negative. A slice from 9 to 12 lands on the end, 8, with length 0, and a slice of length
// 0 has no points.
TEST (AutomationEnvelope, SliceOutsideOrReversedIsEmpty)
{
    const auto e = envelope (4.0, 4.0, { { 0.0, 0.5f }, { 4.0, 1.0f } });

    const struct
    {
        double from, to, start, length;
    } cases[] = {
        { 0.0, 2.0, 4.0, 0.0 }, // before: clipped to the start
        { 9.0, 12.0, 8.0, 0.0 }, // after
        { 6.0, 5.0, 6.0, 0.0 }, // reversed
        { 0.0, 100.0, 4.0, 4.0 }, // all of it
        { 5.0, 7.0, 5.0, 2.0 },
    };

    for (const auto& c : cases)
    {
        const auto s = e.slice (c.from, c.to);
        EXPECT_DOUBLE_EQ (s.startBeat, c.start) << c.from << ".." << c.to;
        EXPECT_DOUBLE_EQ (s.lengthBeats, c.length) << c.from << ".." << c.to;
        EXPECT_EQ (s.points.empty(), c.length == 0.0);
    }
}

TEST (AutomationEnvelope, NormaliseClampsSortsAndMergesNearPoints)
{
    AutomationEnvelope e;
    e.startBeat = -3.0;
    e.lengthBeats = 2.0;
    // The first point breaks several rules at once: it is out of order, its value is above 1, 7 is
    // no known interpolation, its curve is NaN and its bend runs backwards. The last point lies
    // past the length of 2.
    e.points = { point (1.5, 2.0f, 7, NAN, 0.8f, 0.2f), point (0.5, 0.3f), point (0.5 + 1.0e-11, 0.4f),
                 point (9.0, -1.0f, AutomationInterpolation::curve, 5.0f) };
    e.normalise();

    EXPECT_EQ (e.startBeat, 0.0);
    ASSERT_EQ (e.points.size(), 3u);
    EXPECT_FLOAT_EQ (e.points[0].value, 0.4f); // the later of two near points wins
    EXPECT_EQ (e.points[1].beat, 1.5);
    EXPECT_EQ (e.points[1].value, 1.0f);
    EXPECT_EQ (e.points[1].interpolation, AutomationInterpolation::linear);
    EXPECT_EQ (e.points[1].curve, 0.0f);
    // A reversed bend is reset to the full 0 to 1, not swapped into 0.2 to 0.8.
    EXPECT_EQ (e.points[1].curveStart, 0.0f);
    EXPECT_EQ (e.points[1].curveEnd, 1.0f);
    EXPECT_EQ (e.points[2].beat, 2.0); // kept at the end, not dropped
    EXPECT_EQ (e.points[2].value, 0.0f);
    EXPECT_EQ (e.points[2].curve, 1.0f);
}

TEST (AutomationEnvelope, TreeRoundTripAndDefaultsOfAStoredEnvelope)
{
    auto e = envelope (1.5, 6.0, { { 0.0, 0.1f }, { 3.0, 0.9f } }, AutomationInterpolation::curve, -0.5f);
    e.points[0].curveStart = 0.25f;
    e.enabled = false;

    // The id travels with the tree, whereas a slice gets a new one.
    const auto back = AutomationEnvelope::fromValueTree (e.toValueTree());
    EXPECT_EQ (back.id, e.id);
    EXPECT_EQ (back.startBeat, 1.5);
    EXPECT_EQ (back.lengthBeats, 6.0);
    EXPECT_FALSE (back.enabled);
    ASSERT_EQ (back.points.size(), 2u);
    EXPECT_FLOAT_EQ (back.points[0].curve, -0.5f);
    EXPECT_FLOAT_EQ (back.points[0].curveStart, 0.25f);
    EXPECT_EQ (back.points[1].interpolation, AutomationInterpolation::curve);

    // Without lengthBeats an envelope covers nothing; without id its id is null.
    juce::ValueTree bare ("AutomationEnvelope");
    bare.appendChild (juce::ValueTree ("Point", { { "value", 0.5 } }), nullptr);
    const auto read = AutomationEnvelope::fromValueTree (bare);
    EXPECT_TRUE (read.id.isNull());
    EXPECT_EQ (read.lengthBeats, 0.0);
    EXPECT_FALSE (read.valueIfCovering (0.0).has_value());

    // A tree of another type must not turn into an active envelope.
    EXPECT_FALSE (AutomationEnvelope::fromValueTree (juce::ValueTree ("Other")).enabled);
}

// Collects the output in memory so that fingerprints can be compared byte by byte and measured.
juce::MemoryBlock fingerprintOf (const std::vector<AutomationEnvelope>& envelopes)
{
    juce::MemoryOutputStream out;
    writeEnvelopeFingerprint (out, envelopes);
    return out.getMemoryBlock();
}

TEST (AutomationEnvelope, FingerprintFollowsContentNotIds)
{
    const auto base = envelope (0.0, 4.0, { { 0.0, 0.2f }, { 4.0, 0.8f } });
    // Two points make 8 + 25 + 56 = 89 bytes. The 28 for a point equals 8 for its beat and 4 for
    // each of its five other fields.
    const auto reference = fingerprintOf ({ base });

    // A copy keeps the id of its source, so it needs a fresh one to show that ids are left out.
    auto sameContent = base;
    sameContent.id = juce::Uuid();
    EXPECT_EQ (fingerprintOf ({ sameContent }), reference);

    // 8 + 1 + 8 + 8 + 8 bytes, then 28 per point.
    EXPECT_EQ (reference.getSize(), (size_t) (8 + 25 + 2 * 28));

    // Each entry makes one edit on its own copy of base. The start shift of 1e-9 shows that beats
    // count exactly, with no tolerance.
    const std::function<void (AutomationEnvelope&)> changes[] = {
        [] (AutomationEnvelope& e) { e.enabled = false; },
        [] (AutomationEnvelope& e) { e.startBeat += 1.0e-9; },
        [] (AutomationEnvelope& e) { e.lengthBeats = 5.0; },
        [] (AutomationEnvelope& e) { e.points[1].value = 0.81f; },
        [] (AutomationEnvelope& e) { e.points[0].interpolation = AutomationInterpolation::step; },
        [] (AutomationEnvelope& e) { e.points[0].curveEnd = 0.9f; },
        [] (AutomationEnvelope& e) { e.points.pop_back(); },
    };

    for (size_t i = 0; i < std::size (changes); ++i)
    {
        auto changed = base;
        changes[i](changed);
        EXPECT_NE (fingerprintOf ({ changed }), reference) << "change " << i;
    }

    // The same envelope twice is different content, so repeats must not be dropped.
    EXPECT_NE (fingerprintOf ({ base, base }), reference);
}

} // namespace
} // namespace kalvo::song
