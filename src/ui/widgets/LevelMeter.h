#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** A stereo (or mono) level meter from -60 dB to 0 dB with peak-hold ticks,
    its bars vertical (filling upwards) or horizontal (filling to the right).
    Levels are linear gains. Takes no mouse clicks. Message thread. */
class LevelMeter : public juce::Component
{
public:
    static constexpr int vertical = 0;
    static constexpr float minimumLevel = 0.001f, minimumPeak = 0.01f, repaintThreshold = 0.001f;

    /** orientation: vertical (0), any other value horizontal. */
    explicit LevelMeter (int orientation);

    /** Repaints only when either level moved by more than 0.001. */
    void setLevels (float left, float right);
    void setPeaks (float left, float right);
    float getLevel (int channel) const noexcept { return levels[channel == 0 ? 0 : 1]; }
    float getPeak (int channel) const noexcept { return peaks[channel == 0 ? 0 : 1]; }

    /** 0 below 0.001 (-60 dB), else (20 log10 (level) + 60) / 60, within 0..1. */
    static float levelToProportion (float level) noexcept;
    /** The fill colour's role for a proportion: high above 0.9, middle above 0.7, else low. */
    static juce::Colour colourForProportion (float proportion);

    /** One step of a meter's ballistics: the level moves that share of the way to
        the reading, the peak holds the level or falls by peakFall, and either
        under 0.005 reads 0. */
    static void follow (float reading, float& level, float& peak, float smoothing, float peakFall) noexcept;

    bool stereo = true;
    bool drawBackground = true;

    void paint (juce::Graphics&) override;

private:
    void drawBar (juce::Graphics&, juce::Rectangle<float> bar, float level, float peak, bool firstSide,
                  bool secondSide) const;

    const int orientation;
    float levels[2] {}, peaks[2] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

} // namespace kalvo
