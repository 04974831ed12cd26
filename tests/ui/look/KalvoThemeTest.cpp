/*
 * Checks the theme palette, the colours given to node types, the ring of cycle colours and the
 * choice of text colour on a fill. KalvoTheme is used through static calls, so a theme set in one
 * place is what accessors such as background() read everywhere afterwards. The tests that depend
 * on the theme share a fixture, and those for cycle colours and contrasting text run without one.
 */
#include "ui/look/KalvoTheme.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
struct ThemeFixture : public ::testing::Test
{
    // The chosen theme outlives the test that set it, so without this a later test would start
    // with whatever theme ran last.
    void TearDown() override { KalvoTheme::setTheme (KalvoTheme::dark); }
};

struct SlotCase
{
    int theme;
    // Called only after setTheme, so the same accessor can stand in several rows with a different
    // value for each theme.
    juce::Colour (*accessor)();
    juce::uint32 expected;
    const char* name;
};
} // namespace

TEST_F (ThemeFixture, EachThemeGivesItsSlotValues)
{
    const SlotCase cases[] = {
        { 0, KalvoTheme::background, 0xFF171A1E, "dark background" },
        { 1, KalvoTheme::background, 0xFFDCE1E5, "light background" },
        { 2, KalvoTheme::background, 0xFF000000, "high-contrast background" },
        { 0, KalvoTheme::accent, 0xFF59C5CD, "dark accent" },
        { 1, KalvoTheme::accent, 0xFF087987, "light accent" },
        { 2, KalvoTheme::accent, 0xFFFFFF00, "high-contrast accent" },
        { 1, KalvoTheme::midiPort, 0xFFB88020, "light MIDI port" },
        { 2, KalvoTheme::controlPort, 0xFFDD88FF, "high-contrast control port" },
        { 0, KalvoTheme::groupOutput, 0xFFE67E22, "dark group output" },
        { 1, KalvoTheme::inputBackground, 0xFFD4D7DE, "light input background" },
        { 2, KalvoTheme::shade, 0x80000000, "high-contrast shade" },
        { 1, KalvoTheme::noteLabel, 0xFFFFFFFF, "light note label" },
    };

    for (const auto& c : cases)
    {
        KalvoTheme::setTheme (c.theme);
        EXPECT_EQ (c.accessor().getARGB(), c.expected) << c.name;
    }
}

TEST_F (ThemeFixture, AnUnknownThemeIdIsRecordedButKeepsThePalette)
{
    // Light goes first so that a kept palette can be told from a return to dark, whose background
    // would be 0xFF171A1E.
    KalvoTheme::setTheme (KalvoTheme::light);
    KalvoTheme::setTheme (5);
    EXPECT_EQ (KalvoTheme::getThemeId(), 5);
    EXPECT_EQ (KalvoTheme::background().getARGB(), 0xFFDCE1E5u);
}

TEST_F (ThemeFixture, NodeTypesMapToTheirSlotsAndTheRestToSurface)
{
    const std::pair<int, juce::uint32> cases[] = {
        { 0, 0xFF4A90D9 },  { 3, 0xFFD9904A },  { 5, 0xFF5AB5A0 },  { 9, 0xFF00897B },
        { 10, 0xFF26A69A }, { 11, 0xFF9966FF }, { 12, 0xFFE6A817 }, { 15, 0xFF1A2744 },
        { 13, 0xFF22262B }, { 22, 0xFF22262B }, { -1, 0xFF22262B }, { 99, 0xFF22262B },
    };

    for (const auto& [type, argb] : cases)
        EXPECT_EQ (KalvoTheme::nodeTypeColour (type).getARGB(), argb) << "type " << type;
}

TEST (KalvoTheme, CycleColoursWrapBothWays)
{
    // The ring has twelve colours, so 12 comes back to 0 and -13 to 11 (-13 + 24). The plain C++
    // remainder of -13 by 12 is -1, so negative indices need an extra step.
    EXPECT_EQ (KalvoTheme::cycleColour (12), KalvoTheme::cycleColour (0));
    EXPECT_EQ (KalvoTheme::cycleColour (-13), KalvoTheme::cycleColour (11));
    EXPECT_EQ (KalvoTheme::cycleColour (-1).getARGB(), 0xFF80CBC4u);
    EXPECT_EQ (KalvoTheme::defaultCycleColour().getARGB(), 0xFF4FC3F7u);
}

TEST (KalvoTheme, LeastUsedCycleColourPrefersTheLowestRareIndex)
{
    // In the first row 0 and 11 occur twice and 1 to 10 once, so 1 is the lowest of the rarest.
    // Indices outside the ring are not wrapped here: 12 would count as a use of 0, and the third
    // row would give 1.
    const std::pair<std::vector<int>, int> cases[] = {
        { { 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11 }, 1 },
        { {}, 0 },
        { { 12, -1 }, 0 },
        { { 0, 1, 2 }, 3 },
    };

    for (const auto& [used, expected] : cases)
        EXPECT_EQ (KalvoTheme::leastUsedCycleColour (used), expected);
}

TEST (KalvoTheme, ContrastingTextIsDarkOnBrightFills)
{
    EXPECT_EQ (KalvoTheme::contrastingText (juce::Colour (0xFF59C5CDu)).getARGB(), 0xFF111111u);
    EXPECT_EQ (KalvoTheme::contrastingText (juce::Colour (0xFF087987u)).getARGB(), 0xFFF4F4F4u);
}
