#pragma once

#include "ui/panels/StripSpectrumAnalyser.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** Draws the mixer's combined spectrum: the loudest channel's band levels as a
    filled curve and their peak holds as a line, over a dB and frequency grid.
    Message thread. */
namespace mixerSpectrum
{
using Bands = std::array<float, StripSpectrumAnalyser::numBands>;

/** The plot inside the display's area: 36 px in for the dB labels, 4 px from the top,
    16 px above the bottom for the frequency labels, 4 px in from the right. */
juce::Rectangle<float> plotArea (juce::Rectangle<int> area);
/** Where a frequency lies across the plot (logarithmic, 40 Hz to 18 kHz). */
float xForHz (juce::Rectangle<float> plot, double hz);
/** Where a level 0..1 lies up the plot. */
float yForLevel (juce::Rectangle<float> plot, float level);

void paint (juce::Graphics&, juce::Rectangle<int> area, const Bands& level, const Bands& peak);
} // namespace mixerSpectrum

} // namespace kalvo
