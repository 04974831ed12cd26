/*
 * Supplies fixed colours written as 0xAARRGGBB with full alpha, so they are opaque and need no
 * set-up before use.
 */
#include "core/KalvoTheme.h"

namespace kalvo
{

juce::Colour KalvoTheme::background() { return juce::Colour (0xff1b1d24); }
juce::Colour KalvoTheme::surface() { return juce::Colour (0xff262933); }
juce::Colour KalvoTheme::text() { return juce::Colour (0xffe9eaf0); }
juce::Colour KalvoTheme::textDim() { return juce::Colour (0xff9a9dab); }
juce::Colour KalvoTheme::success() { return juce::Colour (0xff43a047); }
juce::Colour KalvoTheme::caution() { return juce::Colour (0xffffb300); }

} // namespace kalvo
