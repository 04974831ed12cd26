/*
 * Shows a crash report with an optional note, a toggle and two buttons, and hands the user's
 * answer to onResult. Both buttons go through answer, which passes on the choice, the note and the
 * toggle state and then closes the window. Nothing is sent from here: acting on the answer is left
 * to the callback.
 */
#include "ui/dialogs/CrashReportContent.h"

#include "base/AppDataDirectory.h"
#include "ui/dialogs/CrashReportText.h"
#include "ui/dialogs/ParentDialogWindow.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

CrashReportContent::CrashReportContent (const juce::String& shownText, int numOlderReports)
{
    titleLabel.setText (juce::String (applicationDisplayName) + " quit unexpectedly last time",
                        juce::dontSendNotification);
    titleLabel.setFont (KalvoLookAndFeel::getUiFont (17.0f, 1));

    descriptionLabel.setText (CrashReportText::makeDescription (numOlderReports), juce::dontSendNotification);
    descriptionLabel.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    descriptionLabel.setJustificationType (juce::Justification::topLeft);

    noteLabel.setText ("What were you doing? (optional)", juce::dontSendNotification);
    noteLabel.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));

    reportField.setMultiLine (true, true);
    reportField.setReadOnly (true);
    reportField.setScrollbarsShown (true);
    reportField.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain));
    // The false keeps the field from sending a change message for text that the user did not type.
    reportField.setText (shownText, false);

    noteField.setMultiLine (false);
    // Called directly so that the themed colour and the placeholder are set from the start,
    // without waiting for a change of look and feel.
    lookAndFeelChanged();

    sendButton.onClick = [this] { answer (true); };
    dontSendButton.onClick = [this] { answer (false); };

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &descriptionLabel, &reportField, &noteLabel,
                                                             &noteField, &dontAskToggle, &dontSendButton, &sendButton })
        addAndMakeVisible (c);

    setSize (defaultWidth, defaultHeight);
}

void CrashReportContent::lookAndFeelChanged()
{
    descriptionLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    noteField.setTextToShowWhenEmpty ("e.g. loading a project with Kontakt in it", KalvoTheme::textDim());
}

void CrashReportContent::paint (juce::Graphics& g) { g.fillAll (KalvoTheme::surface()); }

void CrashReportContent::answer (bool send)
{
    // Taken out first, so that it runs at most once.
    auto callback = std::move (onResult);
    // A moved-from std::function is in an unspecified state, so it is emptied explicitly; a second
    // click then finds nothing to call.
    onResult = nullptr;

    if (callback)
        callback (send, noteField.getText(), dontAskToggle.getToggleState());

    // A launched dialog window deletes itself once it leaves its modal state.
    if (auto* window = findParentDialogWindow (this))
        window->exitModalState (0);
}

void CrashReportContent::resized()
{
    auto area = getLocalBounds().reduced (16);
    titleLabel.setBounds (area.removeFromTop (26));
    descriptionLabel.setBounds (area.removeFromTop (54));
    area.removeFromTop (6);

    auto buttons = area.removeFromBottom (30);
    sendButton.setBounds (buttons.removeFromRight (130));
    buttons.removeFromRight (8);
    dontSendButton.setBounds (buttons.removeFromRight (110));
    // The toggle gets what the buttons leave, up to 180 pixels: in a row of 400 they and their gap
    // take 248, so it is 152 wide.
    dontAskToggle.setBounds (buttons.removeFromLeft (std::min (180, buttons.getWidth())));

    area.removeFromBottom (10);
    noteField.setBounds (area.removeFromBottom (26));
    noteLabel.setBounds (area.removeFromBottom (22));
    area.removeFromBottom (8);
    // Placed last, in the space between the fixed rows above and below, so the report alone takes
    // up any change in height.
    reportField.setBounds (area);
}

} // namespace kalvo
