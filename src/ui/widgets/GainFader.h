#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** Makes a slider a vertical gain fader: -60 to 6 dB in steps of 0.1, -12 dB at
    the middle of its travel, no text box, back to 0 dB on a double-click or
    Alt+click, and a drag on it never scrolls its viewport. */
void configureGainFader (juce::Slider& fader);

} // namespace kalvo
