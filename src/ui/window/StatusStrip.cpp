/*
 * Shows the latest status text in a single label, which is also where getStatus reads it from, and
 * posts announcements to screen readers at medium or high priority through one helper.
 */
#include "ui/window/StatusStrip.h"

#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

StatusStrip::StatusStrip()
{
    label.setTitle ("Status");
    label.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    label.setJustificationType (juce::Justification::centredRight);
    applyThemeColours();
    addAndMakeVisible (label);
    setStatus ("Ready");
}

void StatusStrip::setStatus (const juce::String& text) { label.setText (text, juce::dontSendNotification); }

void StatusStrip::announce (const juce::String& text)
{
    post (text, juce::AccessibilityHandler::AnnouncementPriority::medium);
}

void StatusStrip::announceUrgently (const juce::String& text)
{
    post (text, juce::AccessibilityHandler::AnnouncementPriority::high);
}

void StatusStrip::post (const juce::String& text, juce::AccessibilityHandler::AnnouncementPriority priority)
{
    // A component can be without an accessibility handler; the announcement is then dropped
    // silently.
    if (auto* handler = getAccessibilityHandler())
        handler->postAnnouncement (text, priority);
}

void StatusStrip::resized()
{
    const auto area = getLocalBounds();
    // The label takes the right half, at most 200 pixels: a width of 1000 gives it 200 starting at
    // 800, a width of 300 gives it 150.
    label.setBounds (area.withTrimmedLeft (area.getWidth() - std::min (area.getWidth() / 2, maxLabelWidth)));
}

void StatusStrip::paint (juce::Graphics& g)
{
    g.setColour (KalvoTheme::textTint12());
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

void StatusStrip::applyThemeColours() { label.setColour (juce::Label::textColourId, KalvoTheme::textDim()); }

// The label stores its own colour, so it has to be set again after a theme change.
void StatusStrip::lookAndFeelChanged() { applyThemeColours(); }

} // namespace kalvo
