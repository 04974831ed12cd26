/*
 * Builds the toolbar and master key controls of the main window, lays out its horizontal bands and
 * paints what lies behind them. resized() cuts the bands off the window from the top down and
 * hands the toolbar to layoutToolbar(), which shows the controls that fit and keeps the others in
 * toolbarOverflow. The overflow menu takes its result ids from positions in that list, and the
 * chosen id is decoded against the same list, so encoder and decoder have to change together.
 * paint() reads the rectangles and separator positions stored by the last layout.
 */
#include "ui/MainComponent.h"

#include "core/project/KalvoProject.h"
#include "composition/theory/MusicTheory.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/keys/ComputerKeyboardStrip.h"
#include "ui/main/NodePalette.h"

namespace kalvo
{

namespace
{
const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
const char* const scaleNames[] = {
    "Major",          "Minor",         "Dorian",           "Phrygian",         "Lydian", "Mixolydian", "Locrian",
    "Harmonic Minor", "Melodic Minor", "Pentatonic Major", "Pentatonic Minor", "Blues",  "Chromatic"
};
// A JUCE combo box reserves id 0 for "nothing selected", so "---" takes 1 and the notes follow
// from 2.
constexpr int noKeyId = 1;
}

void MainComponent::setupToolbarAndMasterKeyControls()
{
    setButtonRole (canvasTab, KalvoLookAndFeel::tab);
    canvasTab.setTitle ("Canvas workspace");
    canvasTab.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (canvasTab);

    struct Texts
    {
        juce::TextButton* button;
        const char *tooltip, *title, *description;
    };

    const Texts texts[] = {
        { &modulesButton, "Add Pattern, Generator, Rhythm, Sequencer, MIDI Input, or MIDI Output", "Add Module",
          "Opens menu to add source, I/O, or transformer modules" },
        { &instrumentsButton, "Add internal or plugin instrument", "Add Instrument",
          "Opens menu to add an instrument plugin" },
        { &effectsButton, "Add audio effect", "Add Effect", "Opens menu to add an audio effect" },
    };

    for (const auto& t : texts)
    {
        t.button->setTooltip (t.tooltip);
        t.button->setTitle (t.title);
        t.button->setDescription (t.description);
        addAndMakeVisible (*t.button);
    }

    modulesButton.onClick = [this] { showNodeMenu (0); };
    instrumentsButton.onClick = [this] { showNodeMenu (1); };
    effectsButton.onClick = [this] { showNodeMenu (2); };

    setButtonRole (overflowButton, KalvoLookAndFeel::ghost);
    overflowButton.setTitle ("More toolbar controls");
    overflowButton.setTooltip ("Controls that do not fit the toolbar");
    overflowButton.onClick = [this] { showToolbarOverflowMenu(); };
    // Added as a hidden child: layoutToolbar() makes it visible once something does not fit.
    addChildComponent (overflowButton);

    keyRootBox.addItem ("---", noKeyId);
    // C gets id 2 and B gets id 13; applyMasterKeyBoxes() subtracts the same 2 to get back to a
    // pitch class.
    for (int i = 0; i < 12; ++i)
        keyRootBox.addItem (noteNames[i], i + 2);
    keyRootBox.setSelectedId (noKeyId, juce::dontSendNotification);

    auto scales = MusicTheory::getScaleNames();
    scales.removeString ("Chromatic");
    keyScaleBox.addItemList (scales, 1);
    keyScaleBox.setText ("Major", juce::dontSendNotification);
    // Without a root the scale has no effect, so the box stays disabled until
    // applyMasterKeyBoxes() sees a note.
    keyScaleBox.setEnabled (false);

    keyRootBox.onChange = [this] { applyMasterKeyBoxes (true); };
    keyScaleBox.onChange = [this] { applyMasterKeyBoxes (false); };
    keyRootBox.setTitle ("Key Root");
    keyRootBox.setDescription ("Master key root note");
    keyScaleBox.setTitle ("Key Scale");
    keyScaleBox.setDescription ("Master scale type");
    addAndMakeVisible (keyRootBox);
    addAndMakeVisible (keyScaleBox);

    setStatus ("Ready");
    statusLabel.setTitle ("Status");
    cpuLabel.setTitle ("CPU Usage");

    for (auto* label : { &statusLabel, &cpuLabel })
    {
        label->setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
        label->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (*label);
    }

    applyToolbarThemeColours();

    scheduleStartupChecks();
}

// Colours set on a component are stored values and do not follow the theme by themselves.
// lookAndFeelChanged() therefore runs this again, and a new theme-coloured toolbar control belongs
// here rather than in the setup.
void MainComponent::applyToolbarThemeColours()
{
    modulesButton.setColour (juce::TextButton::buttonColourId, KalvoTheme::accent().withAlpha (0.15f));
    modulesButton.setColour (juce::TextButton::textColourOffId, KalvoTheme::accent());

    for (auto* label : { &statusLabel, &cpuLabel })
        label->setColour (juce::Label::textColourId, KalvoTheme::textDim());
}

void MainComponent::lookAndFeelChanged() { applyToolbarThemeColours(); }

// Turns the selected id into a root from 0 to 11: "A" has id 11 and gives 9, "---" has id 1 and
// gives -1, and an empty selection gives -2. Each negative value means no master key. The scale is
// passed on as text, so the order of the entries in the scale box does not matter.
void MainComponent::applyMasterKeyBoxes (bool rootChanged)
{
    const auto root = keyRootBox.getSelectedId() - 2;

    if (root < 0)
    {
        // A scale change without a root leaves the project as it was, so it must not add an undo
        // step either.
        if (! rootChanged)
            return;

        project->disableMasterKey();
        keyScaleBox.setEnabled (false);
    }
    else
    {
        project->setMasterKey (root, keyScaleBox.getText());
        keyScaleBox.setEnabled (true);
    }

    pushUndoSnapshot();
}

//==============================================================================
void MainComponent::resized()
{
    // Each removeFrom call shrinks the remaining area, so the order of the calls is the order of
    // the bands on screen. The canvas comes last and takes what is left.
    auto area = getLocalBounds();

    // Top strip: the view tabs at the right (the menu bar joins at the left).
    auto strip = area.removeFromTop (topStripHeight);
    menuBar.setBounds (menuBarBoundsFor (strip));
    strip.removeFromRight (8);
    // The tabs get at most 312 pixels and the Canvas tab a third of that, up to 100. With 992
    // pixels left the tab is min (104, 100) = 100 wide; with 240 left it is 80.
    auto tabs = strip.removeFromRight (std::min (strip.getWidth(), 312));
    canvasTab.setBounds (tabs.removeFromLeft (std::min (tabs.getWidth() / 3, 100)));

    auto toolbar = area.removeFromTop (toolbarHeight);
    toolbarArea = toolbar;
    auto inner = toolbar.reduced (8, 4);
    separatorPositions.clear();
    cpuLabel.setBounds (inner.removeFromRight (55));
    layoutToolbar (inner);

    statusArea = area.removeFromTop (statusStripHeight);
    // The label sits at the right end and takes half the strip, up to 200 pixels: a strip of 1000
    // is trimmed by 800, a strip of 300 by 150.
    statusLabel.setBounds (
        statusArea.withTrimmedLeft (statusArea.getWidth() - std::min (statusArea.getWidth() / 2, 200)));

    // The strip has to take its height before the canvas gets the rest. While it is hidden it
    // takes no room.
    if (keyboardStrip != nullptr && keyboardStrip->isVisible())
        keyboardStrip->setBounds (area.removeFromBottom (ComputerKeyboardStrip::preferredHeight));

    if (canvas != nullptr)
        canvas->setBounds (area);

    // This component paints the separators itself, so they need a repaint when the layout moves
    // them.
    repaint (toolbarArea);
}

void MainComponent::layoutToolbar (juce::Rectangle<int> inner)
{
    std::vector<ToolbarItem> items {
        { &modulesButton, 95, false, 1, 0, "Modules" }, { &instrumentsButton, 110, false, 2, 0, "Instruments" },
        { &effectsButton, 80, false, 3, 0, "Effects" }, { &keyRootBox, 64, true, 9, 1, "Key" },
        { &keyScaleBox, 140, false, 10, 1, "Scale" },
    };

    const auto fit = fitToolbar (items, inner);
    toolbarOverflow = fit.overflow;
    separatorPositions = fit.separatorX;
    overflowButton.setVisible (! fit.overflow.empty());
    overflowButton.setBounds (fit.overflowButton);

    // fit.shown and fit.bounds run parallel to items. A control that did not fit is hidden and
    // keeps its old bounds.
    for (size_t i = 0; i < items.size(); ++i)
    {
        items[i].component->setVisible (fit.shown[i]);
        if (fit.shown[i])
            items[i].component->setBounds (fit.bounds[i]);
    }
}

// Builds the menu from the controls that did not fit. A button at position p gets id p + 1, and
// entry j of a combo box gets 1000 * (p + 1) + j, so the fourth entry of the box at position 2 is
// 3003. The scheme holds as long as a box has fewer than 1000 entries.
juce::PopupMenu MainComponent::buildToolbarOverflowMenu() const
{
    juce::PopupMenu menu;

    for (size_t p = 0; p < toolbarOverflow.size(); ++p)
    {
        const auto& entry = toolbarOverflow[p];

        if (auto* box = dynamic_cast<juce::ComboBox*> (entry.component))
        {
            juce::PopupMenu sub;
            for (int j = 0; j < box->getNumItems(); ++j)
                sub.addItem (1000 * ((int) p + 1) + j, box->getItemText (j), true, box->getSelectedItemIndex() == j);
            menu.addSubMenu (entry.text, sub);
        }
        else
        {
            menu.addItem ((int) p + 1, entry.text);
        }
    }

    return menu;
}

// Reverses the ids of buildToolbarOverflowMenu(): 3003 gives position 2003 / 1000 = 2 and entry
// 2003 % 1000 = 3. A result of 0 means that the menu was dismissed.
void MainComponent::applyToolbarOverflowChoice (int result)
{
    if (result <= 0)
        return;

    if (result >= 1000)
    {
        const auto position = (size_t) ((result - 1000) / 1000);
        // A relayout can shorten the list while the menu is open, hence the range check. The
        // notification makes the box run its onChange handler, as a choice made in the box itself
        // would.
        if (position < toolbarOverflow.size())
            if (auto* box = dynamic_cast<juce::ComboBox*> (toolbarOverflow[position].component))
                box->setSelectedItemIndex ((result - 1000) % 1000, juce::sendNotificationAsync);
        return;
    }

    if ((size_t) result <= toolbarOverflow.size())
        if (auto* button = dynamic_cast<juce::Button*> (toolbarOverflow[(size_t) result - 1].component))
            button->triggerClick();
}

void MainComponent::showToolbarOverflowMenu()
{
    // The menu is asynchronous, so the callback keeps it alive through the shared pointer. The
    // safe pointer turns null if this component is deleted before the user chooses.
    auto menu = std::make_shared<juce::PopupMenu> (buildToolbarOverflowMenu());
    menu->showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&overflowButton),
                         [safe = juce::Component::SafePointer<MainComponent> (this), menu] (int result)
                         {
                             if (safe != nullptr)
                                 safe->applyToolbarOverflowChoice (result);
                         });
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (KalvoTheme::background());
    const auto line = KalvoTheme::textTint12();

    g.setColour (KalvoTheme::surface());
    // The tab was given the full height of the top strip, so its bottom edge is also the bottom of
    // the strip.
    g.fillRect (0, 0, getWidth(), canvasTab.getBottom());
    g.setColour (line);
    g.fillRect (0, canvasTab.getBottom() - 1, getWidth(), 1);

    // The rectangle is empty until the first resized(), and then there is no toolbar to paint.
    if (! toolbarArea.isEmpty())
    {
        g.setColour (KalvoTheme::surface());
        g.fillRect (toolbarArea);
        g.setColour (line);
        g.fillRect (toolbarArea.getX(), toolbarArea.getBottom() - 1, toolbarArea.getWidth(), 1);

        // Separators stay 8 pixels clear of both edges: in a band 40 pixels high they are 24
        // pixels long.
        for (auto x : separatorPositions)
            g.fillRect (x, toolbarArea.getY() + 8, 1, toolbarArea.getHeight() - 16);
    }

    if (! statusArea.isEmpty())
    {
        g.setColour (line);
        g.fillRect (statusArea.getX(), statusArea.getBottom() - 1, statusArea.getWidth(), 1);
    }
}

} // namespace kalvo
