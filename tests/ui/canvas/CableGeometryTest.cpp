/*
 * Pins down the curve a cable follows and the queries made on it, using plain points and paths
 * with no canvas behind them. Two control points shape the path, the path is resampled into a
 * fixed number of points, and a position along the cable is read from those points. Hit tests take
 * the path itself and a thickness.
 */
#include "ui/canvas/CableGeometry.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST (CableGeometry, SidePortsGetHorizontalTangentsAndBottomPortsVerticalOnes)
{
    struct Case
    {
        juce::Point<float> start, end;
        bool startLow, endLow;
        juce::Point<float> first, second;
    };

    // A side port's tangent is horizontal and half the width long, but at least 50: 400 across
    // gives 200, while 30 across still gives 50, so the second point lands at 30 - 50 = -20. A low
    // port's tangent points down and grows with the height: 500 gives 200 (500 + 200 = 700), while
    // 100 or 0 gives 60.
    const Case cases[] = {
        { { 0, 0 }, { 30, 0 }, false, false, { 50, 0 }, { -20, 0 } },
        { { 0, 0 }, { 400, 300 }, false, false, { 200, 0 }, { 200, 300 } },
        { { 0, 0 }, { 100, 500 }, false, true, { 50, 0 }, { 100, 700 } },
        { { 0, 100 }, { 50, 0 }, true, false, { 0, 160 }, { 0, 0 } },
        { { 0, 0 }, { 300, 0 }, true, true, { 0, 60 }, { 300, 60 } },
    };

    for (const auto& c : cases)
    {
        const auto p = CableGeometry::controlPoints (c.start, c.end, c.startLow, c.endLow);
        EXPECT_EQ (p.first, c.first) << c.start.toString() << " -> " << c.end.toString();
        EXPECT_EQ (p.second, c.second) << c.start.toString() << " -> " << c.end.toString();
    }
}

TEST (CableGeometry, ThirtyTwoSamplesRunFromEndToEndAtEqualSteps)
{
    CableGeometry::Samples samples {};
    const auto path = CableGeometry::buildPath ({ 10, 10 }, { 410, 210 }, false, false);
    ASSERT_TRUE (CableGeometry::resample (path, samples));

    EXPECT_NEAR (samples.front().x, 10.0f, 0.01f);
    EXPECT_NEAR (samples.back().x, 410.0f, 0.5f);
    EXPECT_NEAR (samples.back().y, 210.0f, 0.5f);

    std::vector<float> steps;

    for (size_t i = 1; i < samples.size(); ++i)
        steps.push_back (samples[i].getDistanceFrom (samples[i - 1]));

    const auto [shortest, longest] = std::minmax_element (steps.begin(), steps.end());
    EXPECT_LT (*longest - *shortest, 1.0f) << "arc-length steps, not parameter steps";

    // Fractions outside 0 to 1 are held at the end samples. The 32 samples have 31 gaps between
    // them, so 0.5 falls at index 15.5, halfway between samples 15 and 16.
    const auto middle = CableGeometry::pointAlong (samples, 0.5f);
    EXPECT_EQ (CableGeometry::pointAlong (samples, -1.0f), samples.front());
    EXPECT_EQ (CableGeometry::pointAlong (samples, 2.0f), samples.back());
    EXPECT_NEAR (middle.x, (samples[15].x + samples[16].x) / 2.0f, 0.01f);
}

TEST (CableGeometry, APathWithoutLengthHasNoSamples)
{
    CableGeometry::Samples samples {};
    juce::Path point;
    point.startNewSubPath (5.0f, 5.0f);
    point.lineTo (5.0f, 5.0f);
    EXPECT_FALSE (CableGeometry::resample (point, samples));
    EXPECT_FALSE (CableGeometry::resample ({}, samples));

    // Ends on one point still bulge out and back: the minimum tangents give the cable a length.
    EXPECT_TRUE (CableGeometry::resample (CableGeometry::buildPath ({ 5, 5 }, { 5, 5 }, false, false), samples));
}

TEST (CableGeometry, HitsLieWithinTheRadiusOfTheCurve)
{
    juce::Path straight;
    straight.startNewSubPath (0.0f, 50.0f);
    straight.lineTo (200.0f, 50.0f);

    struct Case
    {
        float thickness, distance;
        bool hits;
    };

    // The radius is 6 at thickness 1 and 8 at thickness 2, and a point exactly on the limit is a
    // miss. At thickness 0.25 a distance of 5.9 still hits, so a thin cable stays about as easy to
    // catch as one of thickness 1.
    const Case cases[] = {
        { 1.0f, 5.9f, true }, { 1.0f, 6.0f, false }, { 2.0f, 7.9f, true }, { 2.0f, 8.0f, false }, { 0.25f, 5.9f, true }
    };

    for (const auto& c : cases)
        EXPECT_EQ (CableGeometry::hitTest (straight, { 100.0f, 50.0f + c.distance }, c.thickness), c.hits)
            << c.thickness << " at " << c.distance;

    EXPECT_FALSE (CableGeometry::hitTest ({}, { 0.0f, 0.0f }, 1.0f));
    EXPECT_TRUE (CableGeometry::hitTest (straight, { -5.0f, 50.0f }, 1.0f)) << "beyond the end, within the radius";
    EXPECT_FALSE (CableGeometry::hitTest (straight, { -7.0f, 50.0f }, 1.0f));
}
