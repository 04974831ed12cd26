#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo::test
{

/** A mouse event on the component, as JUCE hands it to a handler: position and press
    position in the component's own coordinates. */
inline juce::MouseEvent mouseEventOn (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt,
                                      juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             at,
             mods,
             juce::MouseInputSource::defaultPressure,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             now,
             downAt,
             now,
             clicks,
             at != downAt };
}

} // namespace kalvo::test
