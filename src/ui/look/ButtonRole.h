#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** The component property "kalvoButtonRole" that tells the look and feel how
    to draw a button (see KalvoLookAndFeel::ButtonRole). */
const juce::Identifier& getButtonRoleId();

/** Stores the role on the button and repaints it. Message thread. */
void setButtonRole (juce::Component& button, int role);

} // namespace kalvo
