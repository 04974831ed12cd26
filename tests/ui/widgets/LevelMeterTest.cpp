/*
 * Checks a level meter from its decibel mapping up to the pixels it paints. Levels and peaks are
 * set on a meter, which is then painted into an image in memory and sampled at a few points inside
 * and outside the bars. The mapping tests come first, since the expected fill heights and tick
 * positions in the painting tests follow from them.
 */
#include "ui/widgets/LevelMeter.h"

#include "ui/look/KalvoTheme.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// Paints the meter into a cleared image of its own size, without a window. The meter needs a size
// before this is called.
juce::Image paintMeter (LevelMeter& meter)
{
    juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
    juce::Graphics g (image);
    meter.paintEntireComponent (g, false);
    return image;
}

// Adds up the red, green and blue differences and ignores alpha, which leaves room for rounding
// while painting: differences of 4, 4 and 3 total 11 and match, 4, 4 and 4 total 12 and do not.
bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
               + std::abs (a.getBlue() - b.getBlue())
           < 12;
}
} // namespace

TEST (LevelMeter, LevelsMapFromMinusSixtyToZeroDecibels)
{
    struct Case
    {
        float level, proportion;
    };

    // The proportion is (dB + 60) / 60: 0.01 is -40 dB, so 20 / 60 = 1/3. 0.0009 lies below -60 dB
    // and 2.0 above 0 dB, so both are clamped, and a negative level counts as silence.
    const Case cases[] = { { 0.0f, 0.0f },        { 0.0009f, 0.0f }, { 0.001f, 0.0f }, { 0.01f, 1.0f / 3.0f },
                           { 0.1f, 2.0f / 3.0f }, { 1.0f, 1.0f },    { 2.0f, 1.0f },   { -1.0f, 0.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (LevelMeter::levelToProportion (c.level), c.proportion, 1.0e-5f) << c.level;

    // 0.8 is about -1.94 dB, and 58.06 / 60 = 0.9677.
    EXPECT_NEAR (LevelMeter::levelToProportion (0.8f), 0.9677f, 1.0e-3f);
    EXPECT_EQ (LevelMeter::colourForProportion (0.97f), KalvoTheme::meterHigh());
    EXPECT_EQ (LevelMeter::colourForProportion (0.9f), KalvoTheme::meterMid());
    EXPECT_EQ (LevelMeter::colourForProportion (0.7f), KalvoTheme::meterLow());
}

TEST (LevelMeter, StoresLevelsOnlyWhenTheyMoveByMoreThanATenthOfAPercent)
{
    LevelMeter meter (LevelMeter::vertical);
    meter.setLevels (0.5f, 0.5f);
    // Both channels move by 0.0005, less than the 0.001 limit, so the stored values stay.
    meter.setLevels (0.5005f, 0.4995f);
    EXPECT_FLOAT_EQ (meter.getLevel (0), 0.5f);
    EXPECT_FLOAT_EQ (meter.getLevel (1), 0.5f);

    // Here the right channel moves by 0.002 and is stored although the left one stands still.
    meter.setLevels (0.5f, 0.502f);
    EXPECT_FLOAT_EQ (meter.getLevel (1), 0.502f);

    meter.setPeaks (0.2f, 0.0f);
    meter.setPeaks (0.2008f, 0.0f);
    EXPECT_FLOAT_EQ (meter.getPeak (0), 0.2f);
}

TEST (LevelMeter, BarsFillFromTheBottomInTheColourOfTheirLevel)
{
    LevelMeter meter (LevelMeter::vertical);
    meter.setSize (20, 100);

    // At 20 px wide, x = 5 lies in the left bar, x = 15 in the right one and x = 10 between them.
    meter.setLevels (1.0f, 0.001f);
    auto image = paintMeter (meter);
    EXPECT_TRUE (near (image.getPixelAt (5, 50), KalvoTheme::meterHigh()));
    EXPECT_TRUE (near (image.getPixelAt (5, 2), KalvoTheme::meterHigh())); // full: to the top
    EXPECT_TRUE (near (image.getPixelAt (15, 50), KalvoTheme::inputBackground())); // -60 dB: nothing
    EXPECT_TRUE (near (image.getPixelAt (10, 50), KalvoTheme::inputBackground())); // the line between the bars

    meter.setLevels (0.8f, 0.01f); // -1.9 dB, still the high colour; -40 dB fills a third
    image = paintMeter (meter);
    EXPECT_TRUE (near (image.getPixelAt (5, 50), KalvoTheme::meterHigh()));
    // 0.8 fills about 97 of the 100 rows, so the top rows stay empty. In the right bar 33 rows are
    // filled, from about y = 67 down, which puts y = 90 inside and y = 60 outside.
    EXPECT_TRUE (near (image.getPixelAt (5, 1), KalvoTheme::inputBackground()));
    EXPECT_TRUE (near (image.getPixelAt (15, 90), KalvoTheme::meterLow()));
    EXPECT_TRUE (near (image.getPixelAt (15, 60), KalvoTheme::inputBackground()));
}

TEST (LevelMeter, APeakTickShowsAboveOnePercent)
{
    // Any bar of this meter runs along its width, with the left channel at the top (y = 5) and the
    // right one below it (y = 15).
    LevelMeter meter (1);
    meter.setSize (100, 20);
    // 0.011 is about -39.2 dB, a proportion of 0.347, so the tick is expected at x = 34.
    const auto tickX = (int) (LevelMeter::levelToProportion (0.011f) * 100.0f);

    // Exactly one percent is not enough for a tick; the limit itself is excluded.
    meter.setPeaks (0.01f, 0.0f);
    EXPECT_TRUE (near (paintMeter (meter).getPixelAt (tickX, 5), KalvoTheme::inputBackground()));

    meter.setPeaks (0.011f, 0.0f);
    const auto image = paintMeter (meter);
    EXPECT_TRUE (near (image.getPixelAt (tickX, 5), KalvoTheme::meterLow().brighter (0.4f)));
    EXPECT_TRUE (near (image.getPixelAt (tickX, 15), KalvoTheme::inputBackground())); // the right bar has none
}

TEST (LevelMeter, AMonoMeterUsesTheWholeBoundsForTheLeftValues)
{
    LevelMeter meter (LevelMeter::vertical);
    meter.stereo = false;
    meter.setSize (20, 100);
    // With a silent right channel, colour at x = 15 can come only from the left value spread over
    // the full width.
    meter.setLevels (1.0f, 0.0f);
    const auto image = paintMeter (meter);
    EXPECT_TRUE (near (image.getPixelAt (5, 50), KalvoTheme::meterHigh()));
    EXPECT_TRUE (near (image.getPixelAt (15, 50), KalvoTheme::meterHigh()));
}
