/*
 * Calls the helpers that turn beats, tempo, paint statistics and decibels into display values, and
 * fills a scene fade chooser, then compares the results with fixed expectations. No window is
 * opened; the one component made for the paint text only lends its name. The meter functions keep
 * no state between calls here: the test owns level and peak and passes them back in on each tick.
 */
#include "ui/performance/PerformanceView.h"
#include "ui/scenes/SceneFadeChoices.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kalvo;

TEST (PerformanceViewTexts, ThePositionReadsBarBeatAndTick)
{
    struct Case
    {
        double beats;
        int beatsPerBar;
        const char* expected;
    };
    // Bars and beats count from 1 and a beat has 960 ticks: 5.5 beats in 4/4 is one full bar, one
    // full beat and half a beat, so 2:2.480. Ticks are cut, not rounded: 0.999 of a beat is 959.04
    // and reads 959.
    const Case cases[] = {
        { 0.0, 4, "1:1.000" },   { 5.5, 4, "2:2.480" },
        { 3.999, 4, "1:4.959" }, { 12.0, 3, "5:1.000" },
        { 7.25, 7, "2:1.240" },  { 5.5, 0, "6:1.480" }, // a bar of no beats counts as one beat, never a division by 0
        { 5.5, -3, "6:1.480" },  { std::numeric_limits<double>::quiet_NaN(), 4, "1:1.000" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PerformanceView::formatPosition (c.beats, c.beatsPerBar), c.expected)
            << c.beats << " beats, " << c.beatsPerBar << " to the bar";

    // The fraction is dropped, so 119.9 does not round up to 120.
    EXPECT_EQ (PerformanceView::formatTempo (119.9), "119 BPM");
    EXPECT_EQ (PerformanceView::formatTempo (120.0), "120 BPM");
}

TEST (PerformanceViewTexts, OnlyATickWithAPaintOfFourMillisecondsGivesASlowPaintLine)
{
    juce::Component pad;
    pad.setName ("Scene pad 3");
    PaintDiagnosticsCollector::Stats stats;
    EXPECT_FALSE (PerformanceView::slowPaintLine (stats).has_value()) << "no paint";

    stats.paints = 3;
    stats.longestMicroseconds = 3999.0;
    stats.totalMicroseconds = 6000.0;
    EXPECT_FALSE (PerformanceView::slowPaintLine (stats).has_value()) << "under 4 ms";

    stats.paints = 1;
    stats.longestMicroseconds = 5000.0;
    stats.totalMicroseconds = 5000.0;
    stats.slowest = &pad;
    EXPECT_EQ (PerformanceView::slowPaintLine (stats).value_or (juce::String()),
               juce::String::fromUTF8 (
                   "PerformanceView slow paint: max=5000.0\xc2\xb5s avg=5000.0\xc2\xb5s paints=1 slowest=Scene pad 3"));

    // The longest paint stays 5000 from above while the average becomes 8000 / 4 = 2000; a null
    // slowest component must still give a line.
    stats.paints = 4;
    stats.totalMicroseconds = 8000.0;
    stats.slowest = nullptr;
    EXPECT_EQ (PerformanceView::slowPaintLine (stats).value_or (juce::String()),
               juce::String::fromUTF8 (
                   "PerformanceView slow paint: max=5000.0\xc2\xb5s avg=2000.0\xc2\xb5s paints=4 slowest=(unknown)"));
}

TEST (PerformanceViewTexts, MetersMapDecibelsSmoothAndHoldTheirPeaks)
{
    struct Case
    {
        float dB, proportion;
    };
    // The scale is linear from -60 dB to 0 dB and clamped outside it: -6 dB is 54 / 60 = 0.9.
    for (const auto& c :
         { Case { -100.0f, 0.0f }, Case { -60.0f, 0.0f }, Case { -30.0f, 0.5f }, Case { -6.0f, 0.9f },
           Case { 0.0f, 1.0f }, Case { 3.0f, 1.0f }, Case { std::numeric_limits<float>::quiet_NaN(), 0.0f } })
        EXPECT_FLOAT_EQ (PerformanceView::meterProportion (c.dB), c.proportion) << c.dB << " dB";

    float level = 0.0f, peak = 0.0f;
    // One tick covers three tenths of the gap, 0.3 * 0.5 = 0.15, and the rising peak goes along
    // with the level.
    PerformanceView::followMeter (0.5f, level, peak);
    EXPECT_FLOAT_EQ (level, 0.15f);
    EXPECT_FLOAT_EQ (peak, 0.15f);
    for (int i = 0; i < 40; ++i)
        PerformanceView::followMeter (0.5f, level, peak);
    EXPECT_NEAR (level, 0.5f, 0.001f);

    // The signal stops: the peak falls by 5 % a tick until it is under 0.005, then reads 0.
    const auto held = peak;
    PerformanceView::followMeter (0.0f, level, peak);
    EXPECT_FLOAT_EQ (peak, held * 0.95f);
    int ticks = 1;
    // The limit ends the loop if the peak never reaches 0; from 0.5 it takes about 90 ticks.
    while (peak > 0.0f && ticks < 1000)
    {
        const auto before = peak;
        PerformanceView::followMeter (0.0f, level, peak);
        if (peak > 0.0f)
            EXPECT_FLOAT_EQ (peak, before * 0.95f);
        else
            EXPECT_LT (before * 0.95f, 0.005f);
        ++ticks;
    }
    EXPECT_EQ (peak, 0.0f);
    // Exact equality needs small levels cut to 0, since shrinking by a fraction only approaches
    // it.
    EXPECT_EQ (level, 0.0f);
}

TEST (SceneFadeChoices, TheChooserStartsAtFourBeatsAndEachIdHasItsLength)
{
    juce::ComboBox chooser;
    SceneFadeChoices::fill (chooser);
    EXPECT_EQ (chooser.getSelectedId(), 4);
    EXPECT_EQ (chooser.getText(), "4 beats");
    ASSERT_EQ (chooser.getNumItems(), 6);

    const double beats[] = { 0.0, 1.0, 2.0, 4.0, 8.0, 16.0 };
    const char* texts[] = { "Instant", "1 beat", "2 beats", "4 beats", "8 beats", "16 beats" };
    // Ids start at 1 because a ComboBox uses 0 for no selection, so id 5 is item 4, "8 beats".
    for (int id = 1; id <= 6; ++id)
    {
        EXPECT_EQ (SceneFadeChoices::beatsForId (id), beats[id - 1]);
        EXPECT_EQ (chooser.getItemText (id - 1), texts[id - 1]);
    }
    EXPECT_EQ (SceneFadeChoices::beatsForId (0), 0.0) << "no selection";
    EXPECT_EQ (SceneFadeChoices::beatsForId (7), 0.0);
}
