/*
 * Checks typed OSC addresses for the panels and reports the outcome, with the problem text from
 * OscAddressField as the one test: empty means accepted.
 */
#include "ui/editors/io/OscPanelStatus.h"

#include "ui/editors/io/OscAddressField.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo::oscpanel
{

void showStatus (juce::Label& status, const juce::String& text, bool isProblem)
{
    status.setText (text, juce::dontSendNotification);
    status.setColour (juce::Label::textColourId, isProblem ? KalvoTheme::error() : KalvoTheme::textDim());
}

bool acceptAddress (const juce::String& typed, juce::Label& status, const juce::String& usualText,
                    const std::function<void (const juce::String&)>& statusSink)
{
    const auto problem = OscAddressField::addressProblem (typed);
    showStatus (status, problem.isEmpty() ? usualText : problem, problem.isNotEmpty());

    // The sink is optional and hears refusals only; an accepted address just resets the label.
    if (problem.isNotEmpty() && statusSink != nullptr)
        statusSink (problem);

    return problem.isEmpty();
}

} // namespace kalvo::oscpanel
