/*
 * Checks which dots DotGrid::compute lays out for a zoom, an offset and a canvas size, and the
 * alphas it gives to minor and major dots. Positions are compared through the top left corners of
 * the dot rectangles.
 */
#include "ui/canvas/DotGrid.h"

#include <gtest/gtest.h>

#include <set>

using namespace kalvo;

namespace
{
std::set<std::pair<int, int>> corners (const juce::RectangleList<int>& dots)
{
    std::set<std::pair<int, int>> result;

    for (const auto& r : dots)
    {
        EXPECT_EQ (r.getWidth(), 2);
        EXPECT_EQ (r.getHeight(), 2);
        result.insert ({ r.getX(), r.getY() });
    }

    return result;
}
} // namespace

TEST (DotGrid, AtZoomOneDotsSitEveryTwentyPixelsAndEveryFifthIsMajor)
{
    const auto grid = DotGrid::compute (1.0f, {}, 100, 60);
    const std::set<std::pair<int, int>> major { { -1, -1 }, { 99, -1 } };
    EXPECT_EQ (corners (grid.majorDots), major);

    const auto minor = corners (grid.minorDots);
    // Grid points from 0 to 100 across and 0 to 60 down make 6 columns and 4 rows, less the two
    // major ones. Each dot is 2 pixels wide and centred on its point, hence corners at -1, 19 and
    // so on.
    EXPECT_EQ (minor.size(), 6u * 4u - 2u);

    for (int x : { -1, 19, 39, 59, 79, 99 })
        for (int y : { -1, 19, 39, 59 })
            EXPECT_EQ (minor.count ({ x, y }) + major.count ({ x, y }), 1u) << x << "," << y;

    EXPECT_FLOAT_EQ (grid.minorAlpha, 0.045f);
    EXPECT_FLOAT_EQ (grid.majorAlpha, 0.085f);
}

TEST (DotGrid, MinorDotsFadeOutAndOnlyMajorLinesAreVisitedWhenZoomedOut)
{
    struct Case
    {
        float zoom, minorAlpha, majorAlpha;
    };

    // The values fit a fade between 8 and 16 pixels of spacing: at zoom 0.6 minor dots are 12
    // apart, so (12 - 8) / 8 gives half, and at 0.1 major dots are 10 apart, which gives a
    // quarter.
    const Case cases[] = { { 0.25f, 0.0f, 0.085f },  { 0.4f, 0.0f, 0.085f },         { 0.6f, 0.5f * 0.045f, 0.085f },
                           { 0.8f, 0.045f, 0.085f }, { 0.1f, 0.0f, 0.25f * 0.085f }, { 0.12f, 0.0f, 0.5f * 0.085f },
                           { 0.08f, 0.0f, 0.0f } };

    for (const auto& c : cases)
    {
        const auto grid = DotGrid::compute (c.zoom, { 13.0f, -7.0f }, 1600, 1000);
        EXPECT_NEAR (grid.minorAlpha, c.minorAlpha, 1e-6f) << c.zoom;
        EXPECT_NEAR (grid.majorAlpha, c.majorAlpha, 1e-6f) << c.zoom;

        if (c.minorAlpha <= 0.0f)
        {
            EXPECT_TRUE (grid.minorDots.isEmpty()) << c.zoom;
        }
    }

    // At 0.25 the major dots are 25 pixels apart: 65 columns by 41 rows.
    const auto far = DotGrid::compute (0.25f, {}, 1600, 1000);
    EXPECT_EQ (far.majorDots.getNumRectangles(), 65 * 41);
}

TEST (DotGrid, NegativeMultiplesOfFiveAreMajorToo)
{
    // Grid point -5 lies at -5 x 20 + 250 = 150, so its dot's corner is at 149.
    const auto grid = DotGrid::compute (1.0f, { 250.0f, 250.0f }, 300, 300);
    const auto major = corners (grid.majorDots);
    EXPECT_EQ (major.count ({ 149, 149 }), 1u) << "grid point (-5, -5)";
    EXPECT_EQ (major.count ({ 249, 249 }), 1u) << "the origin";
}
