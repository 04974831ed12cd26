#include "core/prefs/WindowPlacement.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST (WindowPlacement, SavedBoundsOnADisplayAreKeptAndOffScreenOnesAreCentred)
{
    const juce::Rectangle<int> primary (0, 0, 1920, 1080), left (-1280, 0, 1280, 1024), empty (3000, 0, 0, 0);
    const juce::Array<juce::Rectangle<int>> displays { primary, left, empty };

    struct Case
    {
        const char* what;
        juce::Rectangle<int> saved;
        bool kept;
    };

    const Case cases[] = {
        { "inside the primary display", { 100, 80, 1000, 700 }, true },
        { "on the display left of it", { -1200, 50, 900, 700 }, true },
        { "mostly off, partly on", { 1900, 1000, 800, 600 }, true },
        { "just touching the right edge", { 1920, 100, 800, 600 }, false },
        { "on a display that was unplugged", { 4000, 200, 800, 600 }, false },
        { "on the zero-sized display", { 3000, 0, 800, 600 }, false },
        { "far above everything", { 200, -5000, 800, 600 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placed = WindowPlacement::place (c.saved, displays, primary);
        EXPECT_EQ (placed.onSavedPosition, c.kept);
        if (c.kept)
            EXPECT_EQ (placed.bounds, c.saved);
        else
            EXPECT_EQ (placed.bounds, c.saved.withCentre (primary.getCentre()));
        EXPECT_EQ (placed.bounds.getWidth(), c.saved.getWidth());
        EXPECT_EQ (placed.bounds.getHeight(), c.saved.getHeight());
    }
}

TEST (WindowPlacement, WithoutDisplaysTheWindowIsCentredOnTheGivenArea)
{
    const auto placed = WindowPlacement::place ({ 10, 10, 800, 600 }, {}, { 0, 0, 1600, 1000 });
    EXPECT_FALSE (placed.onSavedPosition);
    EXPECT_EQ (placed.bounds, juce::Rectangle<int> (400, 200, 800, 600));
}
