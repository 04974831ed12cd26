/*
 * Lays out a row of toolbar items in a given width and checks which of them move to the overflow
 * when the width runs out. The tests pass the same nine-item table to fitToolbar and read back
 * positions, shown flags, separators and overflow entries. Expected numbers are built from the
 * item widths, gaps of 4, gaps of 25 where a separator stands, and 40 for the overflow button with
 * its own gap.
 */
#include "ui/main/ToolbarFitting.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// The toolbar's full table: widths, separators, hiding priorities and the key pair's group.
std::vector<ToolbarItem> fullToolbar()
{
    return {
        { nullptr, 95, false, 1, 0, "Modules" },     { nullptr, 110, false, 2, 0, "Instruments" },
        { nullptr, 80, false, 3, 0, "Effects" },     { nullptr, 85, true, 8, 0, "QWERTY" },
        { nullptr, 70, false, 6, 0, "Mixer" },       { nullptr, 80, false, 5, 0, "Presets" },
        { nullptr, 110, false, 7, 0, "Mod Matrix" }, { nullptr, 64, true, 9, 1, "Key" },
        { nullptr, 140, false, 10, 1, "Scale" },
    };
}

// 95+4+110+4+80+25+85+4+70+4+80+4+110+25+64+4+140
constexpr int fullWidth = 908;

// Keeps the order of fit.overflow, so comparing the joined texts checks the order as well as the
// content.
juce::StringArray overflowTexts (const ToolbarFit& fit)
{
    juce::StringArray texts;
    for (const auto& e : fit.overflow)
        texts.add (e.text);
    return texts;
}
}

TEST (ToolbarFitting, ItemsLeaveInPriorityOrderAndTheOverflowListsThemInToolbarOrder)
{
    struct Case
    {
        int width;
        const char* overflow;
    };

    // The pair and its gaps take 25 + 64 + 4 + 140 = 233, which leaves 675. The button needs 40
    // more, so 715 fits and 714 also drops QWERTY, whose 8 is the next highest number. Modules,
    // with 1, leaves last.
    const Case cases[] = {
        { fullWidth, "" },
        { fullWidth - 1, "Key Scale" }, // the pair leaves together
        { fullWidth - 233 + 40, "Key Scale" }, // just fits beside the overflow button
        { fullWidth - 233 + 39, "QWERTY Key Scale" },
        { 95 + 40, "Instruments Effects QWERTY Mixer Presets Mod Matrix Key Scale" },
        { 95 + 39, "Modules Instruments Effects QWERTY Mixer Presets Mod Matrix Key Scale" },
    };

    for (const auto& c : cases)
    {
        const auto fit = fitToolbar (fullToolbar(), { 0, 0, c.width, 28 });
        EXPECT_EQ (overflowTexts (fit).joinIntoString (" "), c.overflow) << "width " << c.width;
        EXPECT_EQ (fit.overflowButton.isEmpty(), fit.overflow.empty()) << "width " << c.width;
    }
}

TEST (ToolbarFitting, PlacesItemsLeftToRightWithGapsSeparatorsAndTheOverflowButtonAtTheRight)
{
    const auto fit = fitToolbar (fullToolbar(), { 8, 4, fullWidth, 28 });

    EXPECT_EQ (fit.bounds[0], juce::Rectangle<int> (8, 4, 95, 28));
    EXPECT_EQ (fit.bounds[1].getX(), 8 + 95 + 4);
    EXPECT_EQ (fit.bounds[3].getX(), 8 + 95 + 4 + 110 + 4 + 80 + 25); // after a separator
    ASSERT_EQ (fit.separatorX.size(), 2u);
    // The separator stands 12 pixels into the 25-pixel gap before its item.
    EXPECT_EQ (fit.separatorX[0], 8 + 95 + 4 + 110 + 4 + 80 + 12);
    EXPECT_EQ (fit.bounds[8].getRight(), 8 + fullWidth);

    const auto narrow = fitToolbar (fullToolbar(), { 8, 4, 600, 28 });
    EXPECT_EQ (narrow.overflowButton, juce::Rectangle<int> (8 + 600 - 36, 4, 36, 28));
    for (size_t i = 0; i < narrow.bounds.size(); ++i)
    {
        if (narrow.shown[i])
        {
            EXPECT_LE (narrow.bounds[i].getRight(), narrow.overflowButton.getX() - 4);
        }
    }
}

TEST (ToolbarFitting, WideningAgainBringsEveryItemBack)
{
    // Modules alone needs 95 + 40 = 135, so at 100 even the last item has to leave.
    const auto narrow = fitToolbar (fullToolbar(), { 0, 0, 100, 28 });
    const auto wide = fitToolbar (fullToolbar(), { 0, 0, 2000, 28 });

    EXPECT_FALSE (narrow.overflow.empty());
    EXPECT_TRUE (wide.overflow.empty());
    EXPECT_EQ (std::count (wide.shown.begin(), wide.shown.end(), true), 9);
}
