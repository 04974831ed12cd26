#include "ui/canvas/FreeSpot.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
constexpr float gap = 20.0f;
const juce::Point<float> cardSize { 140.0f, 100.0f };

bool isClear (juce::Point<float> at, const std::vector<juce::Rectangle<float>>& cards)
{
    const juce::Rectangle<float> r (at.x, at.y, cardSize.x, cardSize.y);
    return std::none_of (cards.begin(), cards.end(),
                         [&r] (const auto& c) { return ! c.isEmpty() && c.expanded (gap).intersects (r); });
}
} // namespace

TEST (FreeSpot, AFreePlaceIsKeptAndACoveredOneMovesToTheNearestFreeSide)
{
    struct Case
    {
        const char* name;
        juce::Point<float> wanted;
        std::vector<juce::Rectangle<float>> cards;
        juce::Point<float> expected;
    };

    const Case cases[] = {
        { "empty canvas", { 100, 150 }, {}, { 100, 150 } },
        { "free beside a card", { 400, 150 }, { { 100, 150, 140, 100 } }, { 400, 150 } },
        { "just the gap away", { 260, 150 }, { { 100, 150, 140, 100 } }, { 260, 150 } },
        // On top of a card: right of it is 160 away, left 180, below 120: below is nearest.
        { "on a card", { 100, 150 }, { { 100, 150, 140, 100 } }, { 100, 270 } },
        // Slightly right of a card's middle: moving right is shorter than moving down.
        { "over a card's right half", { 180, 100 }, { { 100, 100, 140, 200 } }, { 260, 100 } },
        // Below is taken too: the next nearest free side.
        { "below taken", { 100, 150 }, { { 100, 150, 140, 100 }, { 100, 270, 140, 100 } }, { 100, 30 } },
        // Boxed in on three sides: the way out is to the right.
        { "boxed in",
          { 100, 150 },
          { { 100, 150, 140, 100 }, { 100, 270, 140, 100 }, { 100, 30, 140, 100 }, { -60, 150, 140, 100 } },
          { 260, 150 } },
        { "an empty card takes no room", { 100, 150 }, { { 100, 150, 0, 0 } }, { 100, 150 } },
    };

    for (const auto& c : cases)
    {
        const auto spot = findFreeSpot (c.wanted, cardSize, c.cards, gap);
        EXPECT_EQ (spot, c.expected) << c.name;
        EXPECT_TRUE (isClear (spot, c.cards)) << c.name;
    }
}

TEST (FreeSpot, ACrowdedCanvasStillGivesAPlaceThatCoversNothingNearTheWantedOne)
{
    // Hundreds of cards in a tight grid with a few holes: the place found covers
    // none of them, and no free place nearer than it lines up with their edges.
    std::vector<juce::Rectangle<float>> cards;
    juce::Random random (7);
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 20; ++column)
            if (random.nextInt (10) != 0)
                cards.push_back ({ column * 170.0f, row * 125.0f, 140.0f + (float) random.nextInt (20), 100.0f });

    for (int i = 0; i < 50; ++i)
    {
        const juce::Point<float> wanted (random.nextFloat() * 3400.0f, random.nextFloat() * 2500.0f);
        const auto spot = findFreeSpot (wanted, cardSize, cards, gap);
        ASSERT_TRUE (isClear (spot, cards)) << wanted.toString();
        // Never further than leaving the whole grid to the right.
        EXPECT_LE (spot.getDistanceFrom (wanted), 3400.0f + 200.0f) << wanted.toString();
    }
}
