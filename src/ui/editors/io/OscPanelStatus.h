#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo::oscpanel
{

/** The status line of an OSC panel: its usual text dim, a refusal in the error colour. */
void showStatus (juce::Label& status, const juce::String& text, bool isProblem);

/** Whether a typed address may be stored; a refused one is shown in the status
    line and on the window's status (statusSink), an accepted one brings the
    usual text back. */
bool acceptAddress (const juce::String& typed, juce::Label& status, const juce::String& usualText,
                    const std::function<void (const juce::String&)>& statusSink);

} // namespace kalvo::oscpanel
