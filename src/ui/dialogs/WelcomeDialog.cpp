/*
 * Sets up a greeting whose buttons pass the user's choice to callbacks and then close the window
 * around it. The constructor fills the controls, connects them, shows them, and finally applies
 * colours and size. Callbacks are tested when a click arrives, so the owner can assign them after
 * construction or leave them unset. The startup switch reports its new state and leaves the dialog
 * open.
 */
#include "ui/dialogs/WelcomeDialog.h"

#include "base/AppDataDirectory.h"
#include "ui/dialogs/ParentDialogWindow.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

WelcomeDialog::WelcomeDialog (const juce::StringArray& exampleNames)
{
    titleLabel.setText ("Welcome to " + juce::String (applicationDisplayName), juce::dontSendNotification);
    titleLabel.setFont (KalvoLookAndFeel::getUiFont (22.0f, 1));
    titleLabel.setJustificationType (juce::Justification::centred);

    introLabel.setText ("Start from one of the example projects to hear what the nodes can do, "
                        "or begin with an empty canvas and build your own graph.",
                        juce::dontSendNotification);
    introLabel.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    introLabel.setJustificationType (juce::Justification::centredTop);

    demoLabel.setText ("Demo projects", juce::dontSendNotification);
    demoLabel.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));

    // Item ids start at 1 because juce::ComboBox uses 0 for no selection; the click handler
    // subtracts 1 to get the index.
    exampleBox.addItemList (exampleNames, 1);
    if (! exampleNames.isEmpty())
        exampleBox.setSelectedId (1, juce::dontSendNotification);

    // Nothing to open: the list and its button are off and say why.
    const auto haveExamples = ! exampleNames.isEmpty();
    exampleBox.setEnabled (haveExamples);
    openDemoButton.setEnabled (haveExamples);
    if (! haveExamples)
    {
        exampleBox.setTextWhenNothingSelected ("No example projects installed");
        openDemoButton.setTooltip ("No example projects are installed with Kalvo yet.");
    }

    // Starts switched on whatever was chosen before; an owner that wants another state sets it
    // through getShowOnStartupToggle.
    showOnStartupToggle.setToggleState (true, juce::dontSendNotification);

    openDemoButton.onClick = [this]
    {
        const auto index = exampleBox.getSelectedId() - 1;
        // With nothing selected the id is 0 and the index -1, so no example is reported, but the
        // dialog still closes.
        if (index >= 0 && onOpenExample)
            onOpenExample (index);
        closeDialog();
    };
    startEmptyButton.onClick = [this]
    {
        if (onStartEmpty)
            onStartEmpty();
        closeDialog();
    };
    showOnStartupToggle.onClick = [this]
    {
        if (onShowOnStartupChanged)
            onShowOnStartupChanged (showOnStartupToggle.getToggleState());
    };

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &introLabel, &demoLabel, &exampleBox,
                                                             &openDemoButton, &startEmptyButton, &showOnStartupToggle })
        addAndMakeVisible (c);

    // Called directly to give the labels their first colours; later calls come from juce when the
    // look changes.
    lookAndFeelChanged();
    setSize (defaultWidth, defaultHeight);
}

// Copies one character at a time and puts a space before upper-case letters after the first:
// "DrumLoop" becomes "Drum Loop", and "FMBass" becomes "F M Bass".
juce::String WelcomeDialog::makeDisplayName (const juce::String& fileName)
{
    juce::String name;
    for (int i = 0; i < fileName.length(); ++i)
    {
        const auto c = fileName[i];
        if (i > 0 && juce::CharacterFunctions::isUpperCase (c))
            name << ' ';
        name << juce::String::charToString (c);
    }
    return name;
}

void WelcomeDialog::lookAndFeelChanged()
{
    titleLabel.setColour (juce::Label::textColourId, KalvoTheme::text());
    introLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    demoLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
}

void WelcomeDialog::paint (juce::Graphics& g) { g.fillAll (KalvoTheme::background()); }

void WelcomeDialog::resized()
{
    // The order of the cuts sets the layout. At 420 by 352 the margins leave 380 by 312, and the
    // example box gets 380 - 110 - 8 = 262 of the width. The rows from the top use 224 in height
    // and the switch takes 26 from the bottom, leaving a gap of 62 between them.
    auto area = getLocalBounds().reduced (20);
    titleLabel.setBounds (area.removeFromTop (34));
    area.removeFromTop (4);
    introLabel.setBounds (area.removeFromTop (80));
    area.removeFromTop (12);
    demoLabel.setBounds (area.removeFromTop (18));

    auto row = area.removeFromTop (30);
    openDemoButton.setBounds (row.removeFromRight (110));
    row.removeFromRight (8);
    exampleBox.setBounds (row);

    area.removeFromTop (14);
    startEmptyButton.setBounds (area.removeFromTop (32));
    showOnStartupToggle.setBounds (area.removeFromBottom (26));
}

// Does nothing when no dialog window is among the parents, as when the component is shown by
// itself.
void WelcomeDialog::closeDialog()
{
    // A launched dialog window deletes itself once it leaves its modal state.
    if (auto* window = findParentDialogWindow (this))
        window->exitModalState (0);
}

} // namespace kalvo
