#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace kalvo
{

/** The component property "kalvoUIScale" (a double): the UI scale for everything
    below the component that carries it. */
const juce::Identifier& uiScaleProperty();

/** The process-wide UI scale (1.0 at start), used when no component up the chain
    carries the property. Set by the main component's UI-scale action. */
extern std::atomic<float> currentUiScale;

/** The scale for content shown around an anchor: the first "kalvoUIScale" from the
    anchor up through its parents, else currentUiScale. */
float findUiScaleFor (const juce::Component* anchor);

/** Wraps the options' content in a ScaledDialogContent drawn at the UI scale of the
    options' anchor, unless that scale is within 0.01 of 1 (or there is no content). */
void applyUiScaleToDialog (juce::DialogWindow::LaunchOptions&);

/** The launch every dialog follows after its options are filled: scale (when asked),
    launch asynchronously, and hand the window to the first DialogOwner up from the
    anchor. Returns the window. Message thread. */
juce::DialogWindow* launchDialog (juce::DialogWindow::LaunchOptions&, bool applyUiScale = true);

} // namespace kalvo
