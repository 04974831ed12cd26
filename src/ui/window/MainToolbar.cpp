/*
 * Builds the toolbar's controls, lays them out and turns clicks into calls on its owner's
 * callbacks; only the master key boxes change the project directly. resized() asks fitToolbar
 * which controls fit and stores the rest in toolbarOverflow and the separator places in
 * separatorPositions. paint() and the overflow menu read these lists later, so they show the state
 * of the last layout. An overflow choice is replayed on the hidden button or box itself, and so
 * takes the same path as a direct click.
 */
#include "ui/window/MainToolbar.h"

#include "composition/theory/MusicTheory.h"
#include "core/project/KalvoProject.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

namespace
{
const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
// Zero means "nothing selected" in a juce::ComboBox, so "---" takes id 1 and the twelve notes take
// 2 to 13. Code that reads the box subtracts 2 to get the root.
constexpr int noKeyId = 1;
constexpr int insetX = 8, insetY = 4, separatorInset = 8, panicGap = 4;
} // namespace

MainToolbar::MainToolbar (KalvoProject& p) : project (p)
{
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
        { &mixerButton, "Toggle mixer panel", "Toggle Mixer", "Shows or hides the mixer panel" },
        { &presetsButton, "Toggle preset browser", "Presets", "Opens the preset browser" },
        { &modMatrixButton, "Toggle modulation matrix panel", nullptr, nullptr },
        { &qwertyButton, "Toggle QWERTY keyboard input", "QWERTY Keyboard", "Toggle computer keyboard as MIDI input" },
        { &panicButton, "All notes off", "MIDI Panic", "Stops all playing notes" },
    };

    for (const auto& t : texts)
    {
        t.button->setTooltip (t.tooltip);
        // A null title or description leaves the button's own untouched, as for Mod Matrix.
        if (t.title != nullptr)
            t.button->setTitle (t.title);
        if (t.description != nullptr)
            t.button->setDescription (t.description);
        addAndMakeVisible (*t.button);
    }

    modulesButton.onClick = [this] { showSelectorMenu (selectorModules); };
    instrumentsButton.onClick = [this] { showSelectorMenu (selectorInstruments); };
    effectsButton.onClick = [this] { showSelectorMenu (selectorEffects); };

    // The switches do not toggle themselves: they show what the window has open.
    const std::pair<juce::TextButton*, const char*> commands[] = {
        { &qwertyButton, "toggleQwerty" },      { &mixerButton, "toggleMixer" }, { &presetsButton, "togglePresets" },
        { &modMatrixButton, "toggleModPanel" }, { &panicButton, "panic" },
    };

    for (const auto& [button, command] : commands)
    {
        // The handler owns its copy of the command name. onCommand is looked up at the click, so
        // the owner may set it after construction.
        button->onClick = [this, command = juce::String (command)]
        {
            if (onCommand)
                onCommand (command);
        };
        // The keys keep going where they went (the canvas, the computer keyboard's notes).
        button->setMouseClickGrabsKeyboardFocus (false);
    }

    for (auto* button : { &qwertyButton, &mixerButton, &presetsButton, &modMatrixButton })
        setButtonRole (*button, KalvoLookAndFeel::tab);
    setButtonRole (panicButton, KalvoLookAndFeel::destructive);

    setButtonRole (overflowButton, KalvoLookAndFeel::ghost);
    overflowButton.setTitle ("More toolbar controls");
    overflowButton.setTooltip ("Controls that do not fit the toolbar");
    overflowButton.onClick = [this] { showToolbarOverflowMenu(); };
    // Added without being made visible: resized() shows it once something has overflowed.
    addChildComponent (overflowButton);

    keyRootBox.addItem ("---", noKeyId);
    // Item id is note index plus 2: A is index 9 and gets id 11.
    for (int i = 0; i < 12; ++i)
        keyRootBox.addItem (noteNames[i], i + 2);
    keyRootBox.setSelectedId (noKeyId, juce::dontSendNotification);

    auto scales = MusicTheory::getScaleNames();
    scales.removeString ("Chromatic");
    keyScaleBox.addItemList (scales, 1);
    keyScaleBox.setText ("Major", juce::dontSendNotification);
    // A scale means nothing without a root, so the box stays disabled until a note is picked or a
    // project with a key is synced.
    keyScaleBox.setEnabled (false);

    keyRootBox.onChange = [this] { applyMasterKeyBoxes (true); };
    keyScaleBox.onChange = [this] { applyMasterKeyBoxes (false); };
    keyRootBox.setTitle ("Key Root");
    keyRootBox.setDescription ("Master key root note");
    keyScaleBox.setTitle ("Key Scale");
    keyScaleBox.setDescription ("Master scale type");
    addAndMakeVisible (keyRootBox);
    addAndMakeVisible (keyScaleBox);

    cpuLabel.setTitle ("CPU Usage");
    cpuLabel.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    cpuLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (cpuLabel);

    applyThemeColours();
}

// Colours set on a component are stored values that do not follow the theme, so this runs at
// construction and again from lookAndFeelChanged().
void MainToolbar::applyThemeColours()
{
    modulesButton.setColour (juce::TextButton::buttonColourId, KalvoTheme::accent().withAlpha (0.15f));
    modulesButton.setColour (juce::TextButton::textColourOffId, KalvoTheme::accent());
    // The look and feel draws a destructive button's text in its error colour.
    for (auto id : { (int) juce::TextButton::textColourOffId, (int) KalvoLookAndFeel::errorTextColourId })
        panicButton.setColour (id, KalvoTheme::error().withAlpha (0.9f));
    cpuLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
}

void MainToolbar::lookAndFeelChanged() { applyThemeColours(); }

void MainToolbar::showSwitchStates (bool qwertyOn, bool mixerShown, bool presetsShown, bool modulationShown)
{
    // A notification here would count as a click and run the very command whose result is being
    // shown.
    qwertyButton.setToggleState (qwertyOn, juce::dontSendNotification);
    mixerButton.setToggleState (mixerShown, juce::dontSendNotification);
    presetsButton.setToggleState (presetsShown, juce::dontSendNotification);
    modMatrixButton.setToggleState (modulationShown, juce::dontSendNotification);
}

void MainToolbar::setCpuText (const juce::String& text) { cpuLabel.setText (text, juce::dontSendNotification); }

void MainToolbar::showSelectorMenu (int selector)
{
    // Any selector other than Instruments or Effects falls to the Modules button.
    juce::Component* target = selector == selectorInstruments ? (juce::Component*) &instrumentsButton
                              : selector == selectorEffects   ? (juce::Component*) &effectsButton
                                                              : (juce::Component*) &modulesButton;
    // A button moved into the overflow menu is hidden and cannot anchor a popup, so the overflow
    // button stands in for it.
    if (! target->isShowing())
        target = &overflowButton;

    if (onSelectorMenu)
        onSelectorMenu (selector, *target);
}

//==============================================================================
void MainToolbar::applyMasterKeyBoxes (bool rootChanged)
{
    // "A" has id 11 and gives root 9; "---" gives -1 and an empty selection -2, both meaning no
    // key.
    const auto root = keyRootBox.getSelectedId() - 2;

    if (root < 0)
    {
        // A scale change with no root changes nothing in the project, so it returns before
        // onMasterKeyChanged and makes no undo step.
        if (! rootChanged)
            return;

        project.disableMasterKey();
        keyScaleBox.setEnabled (false);
    }
    else
    {
        // The scale is read as text, not by item id, because the box may show a scale that is not
        // among its items.
        project.setMasterKey (root, keyScaleBox.getText());
        keyScaleBox.setEnabled (true);
    }

    if (onMasterKeyChanged)
        onMasterKeyChanged();
}

void MainToolbar::syncMasterKeyControls()
{
    keyRootBox.setSelectedId (project.isMasterKeyEnabled() ? project.getMasterKeyRoot() + 2 : 1,
                              juce::dontSendNotification);
    keyScaleBox.setEnabled (project.isMasterKeyEnabled());
    // A scale the box does not offer ("Chromatic", a hand-edited file) shows as text, so a root
    // change keeps it.
    keyScaleBox.setText (project.getMasterKeyScale(), juce::dontSendNotification);
}

//==============================================================================
void MainToolbar::resized()
{
    auto inner = getLocalBounds().reduced (insetX, insetY);
    // Panic and the CPU readout take their room first, so the other controls compete only for what
    // is left. At 800 pixels wide, 784 remain inside the insets, and 784 - 70 - 4 - 55 leaves 655
    // for the items. The std::min calls keep a very narrow bar from asking for more than it has.
    panicButton.setBounds (inner.removeFromRight (std::min (panicWidth, inner.getWidth())));
    inner.removeFromRight (std::min (panicGap, inner.getWidth()));
    cpuLabel.setBounds (inner.removeFromRight (std::min (cpuLabelWidth, inner.getWidth())));

    // In toolbar order: width, a separator before it, hiding priority (higher leaves first), group.
    std::vector<ToolbarItem> items {
        { &modulesButton, 95, false, 1, 0, "Modules" },       { &instrumentsButton, 110, false, 2, 0, "Instruments" },
        { &effectsButton, 80, false, 3, 0, "Effects" },       { &qwertyButton, 85, true, 8, 0, "QWERTY" },
        { &mixerButton, 70, false, 6, 0, "Mixer" },           { &presetsButton, 80, false, 5, 0, "Presets" },
        { &modMatrixButton, 110, false, 7, 0, "Mod Matrix" }, { &keyRootBox, 64, true, 9, 1, "Key" },
        { &keyScaleBox, 140, false, 10, 1, "Scale" },
    };

    // The shown and bounds results are read by the same index as items, so the table's order
    // matters here as well as on screen.
    const auto fit = fitToolbar (items, inner);
    toolbarOverflow = fit.overflow;
    separatorPositions = fit.separatorX;
    overflowButton.setVisible (! fit.overflow.empty());
    overflowButton.setBounds (fit.overflowButton);

    for (size_t i = 0; i < items.size(); ++i)
    {
        items[i].component->setVisible (fit.shown[i]);
        if (fit.shown[i])
            items[i].component->setBounds (fit.bounds[i]);
    }

    // The separators are painted, not child components, so their new places appear only after a
    // repaint.
    repaint();
}

void MainToolbar::paint (juce::Graphics& g)
{
    g.setColour (KalvoTheme::surface());
    g.fillRect (getLocalBounds());
    g.setColour (KalvoTheme::textTint12());
    g.fillRect (0, getHeight() - 1, getWidth(), 1);

    // They share the bottom line's tint. At the standard height of 36 each is 36 - 16 = 20 pixels
    // tall.
    for (auto x : separatorPositions)
        g.fillRect (x, separatorInset, 1, getHeight() - 2 * separatorInset);
}

//==============================================================================
juce::PopupMenu MainToolbar::buildToolbarOverflowMenu() const
{
    juce::PopupMenu menu;

    // The ids encode positions in toolbarOverflow. A button at position p gets p + 1, since a
    // popup returns 0 when dismissed; item j of a box gets 1000 * (p + 1) + j. Item 3 of a box at
    // position 2 is thus 3003. Buttons must stay below 1000 entries and each box below 1000 items,
    // or the ranges would run into each other.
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

// Reverses the numbering of buildToolbarOverflowMenu(), so the two must change together.
void MainToolbar::applyToolbarOverflowChoice (int result)
{
    if (result <= 0)
        return;

    if (result >= 1000)
    {
        const auto position = (size_t) ((result - 1000) / 1000);
        // For 3003, 2003 / 1000 gives position 2 and 2003 % 1000 gives item 3. A position past the
        // end, or one that holds no box, is ignored. The notification makes the box's onChange
        // run, so the project's key follows.
        if (position < toolbarOverflow.size())
            if (auto* box = dynamic_cast<juce::ComboBox*> (toolbarOverflow[position].component))
                box->setSelectedItemIndex ((result - 1000) % 1000, juce::sendNotificationAsync);
        return;
    }

    // The click runs the button's onClick although it is hidden; for a selector,
    // showSelectorMenu() then opens its menu at the overflow button.
    if ((size_t) result <= toolbarOverflow.size())
        if (auto* button = dynamic_cast<juce::Button*> (toolbarOverflow[(size_t) result - 1].component))
            button->triggerClick();
}

void MainToolbar::showToolbarOverflowMenu()
{
    // The callback shares ownership of the menu, which lasts as long as the callback does. The
    // weak reference turns the choice into nothing when the toolbar is deleted while the menu is
    // open.
    auto menu = std::make_shared<juce::PopupMenu> (buildToolbarOverflowMenu());
    menu->showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&overflowButton),
                         [safe = juce::WeakReference<MainToolbar> (this), menu] (int result)
                         {
                             if (safe != nullptr)
                                 safe->applyToolbarOverflowChoice (result);
                         });
}

} // namespace kalvo
