/*
 * Takes JUCE's dark colour scheme and replaces just the window background, with an opaque dark
 * grey.
 */
#include "ui/KalvoLookAndFeel.h"

namespace kalvo
{

const juce::Colour KalvoLookAndFeel::windowBackground { 0xff1b1d24 };

KalvoLookAndFeel::KalvoLookAndFeel() : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
{
    setColour (juce::ResizableWindow::backgroundColourId, windowBackground);
}

} // namespace kalvo
