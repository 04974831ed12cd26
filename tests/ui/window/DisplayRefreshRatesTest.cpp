/*
 * Checks that displays whose refresh rate is missing or unusable get a fallback, that other rates
 * stay, and that fillMissing() returns whether it changed anything. The first two tests work on
 * display lists made up by displayAt() and need no desktop. The last one runs applyToDesktop() on
 * JUCE's own list and compares it with a copy taken before.
 */
#include "ui/window/DisplayRefreshRates.h"

#include "ui/widgets/UiFrameClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace kalvo;

namespace
{
juce::Displays::Display displayAt (std::optional<double> hz)
{
    juce::Displays::Display d {};
    d.totalArea = d.userArea = { 0, 0, 1280, 1024 };
    d.verticalFrequencyHz = hz;
    return d;
}
} // namespace

// A rate JUCE would take as missing (it rounds to whole hertz) gets the fallback;
// a display's own rate stays, however unusual.
TEST (DisplayRefreshRates, DisplaysWithoutAUsableRateTakeTheFallback)
{
    constexpr double fallbackHz = 60.0;
    // The limit is 1 Hz: 0.5 gets the fallback and 1.0 stays. NaN and infinity have rows of their
    // own because a plain "less than 1" test lets both through.
    const struct
    {
        std::optional<double> given;
        double expected;
    } cases[] = {
        { std::nullopt, fallbackHz },
        { std::numeric_limits<double>::quiet_NaN(), fallbackHz },
        { std::numeric_limits<double>::infinity(), fallbackHz },
        { 0.0, fallbackHz },
        { 0.5, fallbackHz },
        { -60.0, fallbackHz },
        { 1.0, 1.0 },
        { 59.94, 59.94 },
        { 144.0, 144.0 },
    };

    for (const auto& c : cases)
    {
        juce::Array<juce::Displays::Display> displays { displayAt (c.given) };
        const auto changed = DisplayRefreshRates::fillMissing (displays, fallbackHz);

        ASSERT_TRUE (displays[0].verticalFrequencyHz.has_value());
        EXPECT_DOUBLE_EQ (*displays[0].verticalFrequencyHz, c.expected) << "given " << c.given.value_or (-1.0);
        // Here -1 means no rate, so a missing one counts as changed: 60 is not -1. NaN differs
        // from every number and counts as changed too, while 59.94 equals itself and does not.
        EXPECT_EQ (changed, c.expected != c.given.value_or (-1.0)) << "given " << c.given.value_or (-1.0);
    }
}

TEST (DisplayRefreshRates, OnlyTheDisplaysMissingARateChange)
{
    juce::Array<juce::Displays::Display> displays { displayAt (75.0), displayAt (std::nullopt), displayAt (0.0) };

    // One changed display is enough for true, though the 75 Hz one stays as it was.
    EXPECT_TRUE (DisplayRefreshRates::fillMissing (displays, 60.0));
    EXPECT_DOUBLE_EQ (*displays[0].verticalFrequencyHz, 75.0);
    EXPECT_DOUBLE_EQ (*displays[1].verticalFrequencyHz, 60.0);
    EXPECT_DOUBLE_EQ (*displays[2].verticalFrequencyHz, 60.0);
    EXPECT_FALSE (DisplayRefreshRates::fillMissing (displays, 60.0)) << "a second pass has nothing to do";
}

// On the test's own display (Xvfb gives no rate): after the call, every display the
// desktop knows runs at a usable rate, the frame clock's where it gave none.
TEST (DisplayRefreshRates, TheDesktopsDisplaysAllHaveARateAfterwards)
{
    // Must live to the end of the test, since the list below is a reference into the desktop.
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (displays.displays.isEmpty())
        GTEST_SKIP() << "no display";

    // A copy, because the call changes the list behind the reference.
    const auto before = displays.displays;
    DisplayRefreshRates::applyToDesktop();

    for (int i = 0; i < displays.displays.size(); ++i)
    {
        const auto& rate = displays.displays[i].verticalFrequencyHz;
        ASSERT_TRUE (rate.has_value());
        EXPECT_GE (std::round (*rate), 1.0);

        const auto& had = before[i].verticalFrequencyHz;
        if (had.has_value() && std::isfinite (*had) && *had >= 1.0)
            EXPECT_DOUBLE_EQ (*rate, *had) << "a real rate stays";
        else
            EXPECT_DOUBLE_EQ (*rate, (double) UiFrameClock::frameHz);
    }
}
