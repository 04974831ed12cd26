/*
 * Checks where a saved window rectangle ends up on a given set of displays. A window that overlaps
 * a display is shrunk and shifted until it fits there; one without any overlap is centred on the
 * fallback area and reported as not being on its saved position.
 */
#include "core/prefs/WindowPlacement.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kalvo;

TEST (WindowPlacement, SavedBoundsComeBackFittedToTheDisplaysThatExist)
{
    const juce::Rectangle<int> primary (0, 0, 1920, 1080), left (-1280, 0, 1280, 1024), empty (3000, 0, 0, 0);
    const juce::Array<juce::Rectangle<int>> displays { primary, left, empty };
    constexpr int most = std::numeric_limits<int>::max();

    struct Case
    {
        const char* what;
        juce::Rectangle<int> saved;
        bool onSavedPosition;
        juce::Rectangle<int> placed;
    };

    // Overlap must have an area; a shared edge is not enough. The window at 1900, 1000 covers just
    // 20 by 80 pixels of the primary display, but that counts, and it moves to 1920 - 800 = 1120
    // and 1080 - 600 = 480. Centring gives (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240. In
    // the last row, x plus width exceeds the int range, so plain int arithmetic would overflow.
    const Case cases[] = {
        { "inside the primary display", { 100, 80, 1000, 700 }, true, { 100, 80, 1000, 700 } },
        { "filling it exactly", { 0, 0, 1920, 1080 }, true, { 0, 0, 1920, 1080 } },
        { "on the display left of it", { -1200, 50, 900, 700 }, true, { -1200, 50, 900, 700 } },
        { "mostly off, partly on", { 1900, 1000, 800, 600 }, true, { 1120, 480, 800, 600 } },
        { "larger than the display it is on", { 0, 0, 20000, 20000 }, true, { 0, 0, 1920, 1080 } },
        { "just touching the right edge", { 1920, 100, 800, 600 }, false, { 560, 240, 800, 600 } },
        { "just touching the bottom edge", { 100, 1080, 800, 600 }, false, { 560, 240, 800, 600 } },
        { "just touching the top edge", { 100, -600, 800, 600 }, false, { 560, 240, 800, 600 } },
        { "just touching the left edge of the left display", { -2080, 100, 800, 600 }, false, { 560, 240, 800, 600 } },
        { "just touching the left display's bottom edge", { -1200, 1024, 800, 600 }, false, { 560, 240, 800, 600 } },
        { "on a display that was unplugged", { 4000, 200, 800, 600 }, false, { 560, 240, 800, 600 } },
        { "on the zero-sized display", { 3000, 0, 800, 600 }, false, { 560, 240, 800, 600 } },
        { "far above everything", { 200, -5000, 800, 600 }, false, { 560, 240, 800, 600 } },
        { "huge and far off", { -100000, -100000, 100000, 100000 }, false, { 0, 0, 1920, 1080 } },
        { "edges beyond what an int holds", { most - 10, most - 10, most, most }, false, { 0, 0, 1920, 1080 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placed = WindowPlacement::place (c.saved, displays, primary);
        EXPECT_EQ (placed.onSavedPosition, c.onSavedPosition);
        EXPECT_EQ (placed.bounds, c.placed);
    }
}

TEST (WindowPlacement, WithoutDisplaysTheWindowIsCentredOnTheGivenArea)
{
    // The saved size is kept but its position is not: (1600 - 800) / 2 = 400 and (1000 - 600) / 2
    // = 200.
    const auto placed = WindowPlacement::place ({ 10, 10, 800, 600 }, {}, { 0, 0, 1600, 1000 });
    EXPECT_FALSE (placed.onSavedPosition);
    EXPECT_EQ (placed.bounds, juce::Rectangle<int> (400, 200, 800, 600));
}
