/*
 * Draws one or two level bars with peak ticks from linear gains. setLevels() and setPeaks() store
 * new values and ask for a repaint only on a noticeable move; paint() then splits the area and
 * hands each bar to drawBar(), which maps gains to lengths and colours through the static helpers.
 * follow() touches no meter state: the caller keeps level and peak between steps and passes the
 * results to the setters.
 */
#include "ui/widgets/LevelMeter.h"

#include "ui/look/KalvoTheme.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr float cornerSize = 4.0f, peakTickSize = 2.0f;

/** Stores both values when either moved by more than the threshold; true when it did. */
bool storeIfMoved (float (&stored)[2], float left, float right)
{
    // The comparison is with the last stored values, not the last ones passed in, so a slow drift
    // still shows: from 0.5, 0.5006 is ignored but 0.5012 is stored.
    if (std::abs (stored[0] - left) <= LevelMeter::repaintThreshold
        && std::abs (stored[1] - right) <= LevelMeter::repaintThreshold)
        return false;

    stored[0] = left;
    stored[1] = right;
    return true;
}
}

LevelMeter::LevelMeter (int o) : orientation (o) { setInterceptsMouseClicks (false, false); }

void LevelMeter::setLevels (float left, float right)
{
    if (storeIfMoved (levels, left, right))
        repaint();
}

void LevelMeter::setPeaks (float left, float right)
{
    if (storeIfMoved (peaks, left, right))
        repaint();
}

float LevelMeter::levelToProportion (float level) noexcept
{
    // Written as a negated comparison so that NaN also gives 0, and log10 never sees zero or a
    // negative level.
    if (! (level >= minimumLevel))
        return 0.0f;

    // A level of 0.1 is -20 dB and gives 40 / 60 = 0.67; 2.0 is about +6 dB and is limited to 1.
    return juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (level) + 60.0f) / 60.0f);
}

juce::Colour LevelMeter::colourForProportion (float proportion)
{
    // On the 60 dB scale 0.9 is -6 dB and 0.7 is -18 dB. Exactly 0.9 is still middle and exactly
    // 0.7 still low.
    if (proportion > 0.9f)
        return KalvoTheme::meterHigh();

    return proportion > 0.7f ? KalvoTheme::meterMid() : KalvoTheme::meterLow();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();

    if (drawBackground)
    {
        g.setColour (KalvoTheme::inputBackground());
        g.fillRoundedRectangle (bounds.toFloat(), cornerSize);
        g.setColour (KalvoTheme::textTint12());
        // The half-pixel inset keeps the 1 px outline, which is centred on its path, within the
        // bounds.
        g.drawRoundedRectangle (bounds.toFloat()
                                    .withTrimmedLeft (0.5f)
                                    .withTrimmedTop (0.5f)
                                    .withWidth (std::max (0.0f, (float) bounds.getWidth() - 1.0f))
                                    .withHeight (std::max (0.0f, (float) bounds.getHeight() - 1.0f)),
                                cornerSize, 1.0f);
    }

    if (! stereo)
    {
        drawBar (g, bounds.toFloat(), levels[0], peaks[0], true, true);
        return;
    }

    if (orientation == vertical)
    {
        // An odd width gives the extra pixel to the second bar: 11 px split into 5 and 6. The
        // divider is drawn after the bars because it covers the second bar's first pixel column.
        const auto half = bounds.getWidth() / 2;
        drawBar (g, bounds.withWidth (half).toFloat(), levels[0], peaks[0], true, false);
        drawBar (g, bounds.withTrimmedLeft (half).toFloat(), levels[1], peaks[1], false, true);
        g.setColour (KalvoTheme::inputBackground());
        g.fillRect (bounds.getX() + half, bounds.getY(), 1, bounds.getHeight());
    }
    else
    {
        const auto half = bounds.getHeight() / 2;
        drawBar (g, bounds.withHeight (half).toFloat(), levels[0], peaks[0], true, false);
        drawBar (g, bounds.withTrimmedTop (half).toFloat(), levels[1], peaks[1], false, true);
        g.setColour (KalvoTheme::inputBackground());
        g.fillRect (bounds.getX(), bounds.getY() + half, bounds.getWidth(), 1);
    }
}

// firstSide and secondSide tell which long sides are outer edges: left and right for a vertical
// bar, top and bottom for a horizontal one. Only corners on those sides are rounded, so stereo
// bars meet squarely in the middle.
void LevelMeter::drawBar (juce::Graphics& g, juce::Rectangle<float> bar, float level, float peak, bool firstSide,
                          bool secondSide) const
{
    const auto isVertical = orientation == vertical;
    const auto length = isVertical ? bar.getHeight() : bar.getWidth();
    const auto p = levelToProportion (level);
    const auto fill = p * length;

    if (fill > 0.0f)
    {
        // The far-end corners round only once the fill reaches the end.
        const auto full = fill >= length - 1.0f;
        juce::Path path;

        if (isVertical)
            path.addRoundedRectangle (bar.getX(), bar.getBottom() - fill, bar.getWidth(), fill, cornerSize, cornerSize,
                                      firstSide && full, secondSide && full, firstSide, secondSide);
        else
            path.addRoundedRectangle (bar.getX(), bar.getY(), fill, bar.getHeight(), cornerSize, cornerSize, firstSide,
                                      firstSide && full, secondSide, secondSide && full);

        // The whole fill takes the colour of its current level; it is not split into zones.
        g.setColour (colourForProportion (p));
        g.fillPath (path);
    }

    if (! (peak > minimumPeak))
        return;

    const auto pp = levelToProportion (peak);
    g.setColour (colourForProportion (pp).brighter (0.4f));

    // The cast drops the fraction so the tick starts on a whole pixel: proportion 0.5 on a 101 px
    // bar gives 50.
    if (isVertical)
        g.fillRect (bar.getX(), bar.getY() + (float) (int) ((1.0f - pp) * bar.getHeight()), bar.getWidth(),
                    peakTickSize);
    else
        g.fillRect (bar.getX() + (float) (int) (pp * bar.getWidth()), bar.getY(), peakTickSize, bar.getHeight());
}

void LevelMeter::follow (float reading, float& level, float& peak, float smoothing, float peakFall) noexcept
{
    // With smoothing 0.5 and peakFall 0.9, a reading of 1 from silence gives level and peak 0.5; a
    // following 0 gives level 0.25 and peak 0.45. The peak follows the smoothed level, not the
    // reading.
    level += (reading - level) * smoothing;
    peak = level > peak ? level : peak * peakFall;
    // Falling by a factor only creeps towards zero, so small remainders are cut off.
    if (level < 0.005f)
        level = 0.0f;
    if (peak < 0.005f)
        peak = 0.0f;
}

} // namespace kalvo
