#include "ui/window/DisplayRefreshRates.h"

#include "ui/widgets/UiFrameClock.h"

#include <cmath>

namespace kalvo
{

namespace
{
// JUCE rounds the rate to whole hertz and takes 0 as missing.
constexpr double lowestUsableHz = 1.0;

bool hasUsableRate (const juce::Displays::Display& display)
{
    return display.verticalFrequencyHz.has_value() && std::isfinite (*display.verticalFrequencyHz)
           && *display.verticalFrequencyHz >= lowestUsableHz;
}
} // namespace

bool DisplayRefreshRates::fillMissing (juce::Array<juce::Displays::Display>& displays, double fallbackHz)
{
    bool changed = false;

    for (auto& display : displays)
    {
        if (! hasUsableRate (display))
        {
            display.verticalFrequencyHz = fallbackHz;
            changed = true;
        }
    }

    return changed;
}

bool DisplayRefreshRates::applyToDesktop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The desktop owns its displays as a mutable object; it hands them out const only so
    // that nobody resizes the list under it. The rates are plain fields it never caches.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    return fillMissing (displays.displays, (double) UiFrameClock::frameHz);
}

} // namespace kalvo
