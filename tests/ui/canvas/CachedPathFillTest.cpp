/*
 * Compares a cached fill of a path with JUCE's own fillPath, pixel by pixel. Both draw the outline
 * of a cable into equal images under the same origin, clip and scale, and the largest channel
 * difference must stay within the tolerance of the case. One cache lives through a whole test, so
 * each result also depends on what the fills before it left behind.
 */
#include "ui/canvas/CableGeometry.h"
#include "ui/canvas/CachedPathFill.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace kalvo;

namespace
{
juce::Path cableOutline()
{
    const auto curve = CableGeometry::buildPath ({ 10.3f, 20.7f }, { 230.1f, 140.4f }, false, true);
    juce::Path outline;
    juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, curve);
    return outline;
}

// Returns the worst difference of a single channel, not a sum, so 1 means that no channel of any
// pixel is off by more than one step of 255. The channel bytes are widened to int before
// subtracting, so negative differences survive until abs. Both images must have the same size,
// since the loops follow the first.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int differences[] = { p.getAlpha() - q.getAlpha(), p.getRed() - q.getRed(),
                                        p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue() };

            for (auto d : differences)
                largest = juce::jmax (largest, std::abs (d));
        }
    }

    return largest;
}

struct Placement
{
    juce::Point<int> origin;
    juce::Rectangle<int> clip;
    float scale;
};

juce::Image drawn (const Placement& at, const std::function<void (juce::Graphics&)>& fill)
{
    juce::Image image (juce::Image::ARGB, 320, 240, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff202428));
    // The clip is set before the origin and so stays in image coordinates when the path moves. The
    // scale comes last and acts on the path first: at origin (3, 5) and scale 1.3 the point (10,
    // 20) lands on (16, 31).
    g.reduceClipRegion (at.clip);
    g.setOrigin (at.origin);
    g.addTransform (juce::AffineTransform::scale (at.scale));
    g.setColour (juce::Colour (0x9466c2ff));
    fill (g);
    return image;
}
} // namespace

// One fill object across every case, in order: each must draw what fillPath draws there, whether
// the case moves the path by whole pixels (the table is moved), cuts it with another clip or
// scales it (the table is made anew, or the path filled plainly).
TEST (CachedPathFill, DrawsWhatFillPathDrawsWhereverThePathMoves)
{
    struct Case
    {
        const char* what;
        Placement at;
        int tolerance; // a moved table rounds the path's coordinates once, not at each place
    };

    const juce::Rectangle<int> all (0, 0, 320, 240);
    // The order is part of the test. From "cut by the clip" to "cut and moved" the clip and the
    // origin both shift by 8, so the path is cut at the same place (60 - 12 = 68 - 20 = 48) and
    // the table can be moved. "whole again" changes the cut, which calls for a new table and an
    // exact match.
    const Case cases[] = {
        { "first fill", { { 0, 0 }, all, 1.0f }, 0 },
        { "again in place", { { 0, 0 }, all, 1.0f }, 0 },
        { "moved", { { 41, -17 }, all, 1.0f }, 1 },
        { "moved back", { { 0, 0 }, all, 1.0f }, 1 },
        { "cut by the clip", { { 12, 30 }, { 60, 0, 90, 240 }, 1.0f }, 0 },
        { "cut and moved", { { 20, 30 }, { 68, 0, 90, 240 }, 1.0f }, 1 },
        { "whole again", { { 3, 5 }, all, 1.0f }, 0 },
        { "scaled", { { 3, 5 }, all, 1.3f }, 0 },
        { "after scaling", { { 3, 5 }, all, 1.0f }, 0 },
    };

    const auto outline = cableOutline();
    CachedPathFill cached;

    for (const auto& c : cases)
    {
        const auto expected = drawn (c.at, [&] (juce::Graphics& g) { g.fillPath (outline); });
        const auto actual = drawn (c.at, [&] (juce::Graphics& g) { cached.fill (g, outline); });
        EXPECT_LE (largestDifference (expected, actual), c.tolerance) << c.what;
        // A scaled fill leaves no table behind, so the case after it has to start afresh.
        EXPECT_EQ (cached.holdsTable(), c.at.scale == 1.0f) << c.what;
    }
}

TEST (CachedPathFill, AResetPathIsRasterisedAgain)
{
    const Placement at { { 0, 0 }, { 0, 0, 320, 240 }, 1.0f };
    const auto first = cableOutline();
    auto second = first;
    // The shift has fractions of a pixel, so the first path's table, moved by whole pixels, could
    // not give these edges exactly.
    second.applyTransform (juce::AffineTransform::translation (0.25f, 30.5f));
    CachedPathFill cached;

    drawn (at, [&] (juce::Graphics& g) { cached.fill (g, first); });
    cached.reset();
    EXPECT_FALSE (cached.holdsTable());

    const auto expected = drawn (at, [&] (juce::Graphics& g) { g.fillPath (second); });
    const auto actual = drawn (at, [&] (juce::Graphics& g) { cached.fill (g, second); });
    EXPECT_EQ (largestDifference (expected, actual), 0);
}
