/*
 * Shows the shortcut map as one flat list of group headers and commands, and turns clicks and key
 * presses into edits of that map. The state that ties the methods together is capturingRow: a
 * click sets it, the next key press is read against it, and cancelCapture puts it back to -1. Keys
 * are looked up while painting and not kept in the rows, so a changed binding needs only a
 * repaint. The menu and the conflict alert answer later, so their callbacks hold a SafePointer and
 * command ids in place of row numbers.
 */
#include "ui/settings/ShortcutEditorPanel.h"

#include "ui/commands/KeyboardShortcuts.h"
#include "ui/dialogs/DialogWindowLaunch.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/settings/SettingsPanelLayout.h"

namespace kalvo
{

namespace
{
// A dismissed menu answers 0, so the item's id must not be 0. reassignResult is the alert's answer
// for its first button.
constexpr int resetToDefaultItem = 1, reassignResult = 1;
constexpr int narrowRowWidth = 160, keyColumnWidth = 144;
} // namespace

ShortcutEditorPanel::ShortcutEditorPanel (KeyboardShortcuts& s) : shortcuts (s)
{
    list.setRowHeight (rowHeightPx);
    list.setModel (this);
    resetAllButton.setTooltip ("Restore every keyboard shortcut to its default");
    hintLabel.setText ("Click a shortcut to rebind. Right-click to reset it.", juce::dontSendNotification);
    hintLabel.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    hintLabel.setBorderSize ({});

    resetAllButton.onClick = [this]
    {
        // The capture ends before the rows are rebuilt, because capturingRow is an index into
        // them.
        shortcuts.resetAllCommands();
        cancelCapture();
        rebuildRows();
        list.updateContent();
        list.repaint();
    };

    addAndMakeVisible (list);
    addAndMakeVisible (resetAllButton);
    addAndMakeVisible (hintLabel);
    applyColours();
    // JUCE asks a component's key listeners before its own keyPressed. Listening on the list too
    // lets a capture take keys such as the arrows, which the list would otherwise use to move its
    // selection.
    list.addKeyListener (this);
    addKeyListener (this);
    setWantsKeyboardFocus (true);
    rebuildRows();
    list.updateContent();
    setSize (panelWidth, panelHeight);
}

ShortcutEditorPanel::~ShortcutEditorPanel()
{
    // Components keep plain pointers to their key listeners, so the panel takes itself off while
    // both still exist.
    list.removeKeyListener (this);
    removeKeyListener (this);
}

void ShortcutEditorPanel::rebuildRows()
{
    rows.clear();

    for (const auto& group : shortcuts.getGroupNames())
    {
        // The header comes first and its commands follow: groups of two and one commands give five
        // rows, with headers at 0 and 3. A group without commands still gets its header.
        rows.push_back ({ true, group, {}, {} });

        for (const auto& command : shortcuts.getCommandsInGroup (group))
            rows.push_back ({ false, group, command.id, command.name });
    }
}

bool ShortcutEditorPanel::isCommandRow (int row) const noexcept
{
    // False for -1 and for an index past the end, so callers may pass capturingRow or a clicked
    // row unchecked.
    return juce::isPositiveAndBelow (row, (int) rows.size()) && ! rows[(size_t) row].isHeader;
}

void ShortcutEditorPanel::cancelCapture()
{
    capturingRow = -1;
    list.repaint();
}

void ShortcutEditorPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // A ListBox may ask for rows beyond the last one when it has space to fill.
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return;

    const auto& r = rows[(size_t) row];

    if (r.isHeader)
    {
        const auto font = KalvoLookAndFeel::getUiFont (12.0f, 3);
        g.setFont (font);
        g.setColour (KalvoTheme::textDim());
        g.drawText (r.groupName, 8, 0, width - 16, height, juce::Justification::centredLeft, true);
        const auto textWidth = juce::roundToInt (font.getStringWidthFloat (r.groupName));

        // The text starts at x 8 and the rule 8 px after it. With 60 px of text in a 424 px row
        // the rule runs from 76 to 416; without room for it, none is drawn.
        if (textWidth + 16 < width - 8)
        {
            g.setColour (KalvoTheme::textTint12());
            g.fillRect (textWidth + 16, height / 2, width - 8 - (textWidth + 16), 1);
        }

        return;
    }

    g.setColour (KalvoTheme::text());
    g.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    g.drawText (r.commandName, 16, 0, width - 32, height, juce::Justification::centredLeft, true);

    // The column ends 8 px before the right edge. At a width of 160 both forms give x 8 and 144
    // px; below that the fixed column would start too far left, so it shrinks with the row.
    const auto keyColumn = width < narrowRowWidth ? juce::Rectangle<int> (8, 0, width - 16, height)
                                                  : juce::Rectangle<int> (width - 152, 0, keyColumnWidth, height);

    if (row == capturingRow)
    {
        g.setColour (KalvoTheme::accent());
        g.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1).italicised());
        g.drawText ("Press a key...", keyColumn, juce::Justification::centredRight, true);
        return;
    }

    const auto key = shortcuts.getKeyForCommand (r.commandId);

    if (key.isValid())
    {
        g.setColour (KalvoTheme::textDim());
        g.setFont (KalvoLookAndFeel::getUiFont (12.0f, 2));
        g.drawText (key.getTextDescription(), keyColumn, juce::Justification::centredRight, true);
    }
}

void ShortcutEditorPanel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // A click on a header leaves a running capture as it is.
    if (! isCommandRow (row))
        return;

    if (e.mods.isPopupMenu())
    {
        // No row keeps waiting for a key while the menu is open.
        cancelCapture();
        juce::PopupMenu menu;
        menu.addItem (resetToDefaultItem, "Reset to Default");
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&list).withMousePosition(),
                            [safe = juce::Component::SafePointer<ShortcutEditorPanel> (this),
                             id = rows[(size_t) row].commandId] (int result)
                            {
                                if (safe == nullptr || result != resetToDefaultItem)
                                    return;

                                safe->shortcuts.resetCommand (id);
                                safe->list.repaint();
                            });
        return;
    }

    // A second click on the waiting row gives up; a click on another command moves the capture
    // there.
    if (row == capturingRow)
    {
        cancelCapture();
        return;
    }

    capturingRow = row;
    list.repaint();
    // Key presses go to the component with the focus, so the panel takes it before the awaited
    // key.
    grabKeyboardFocus();
}

bool ShortcutEditorPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (capturingRow < 0)
        return false;

    // The key code alone decides: modifiers held with these change nothing.
    const auto code = key.getKeyCode();

    // Escape, Delete and Backspace are handled before applyBinding, so they can't be bound here
    // themselves.
    if (code == juce::KeyPress::escapeKey)
    {
        cancelCapture();
        return true;
    }

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        if (isCommandRow (capturingRow))
            shortcuts.setKeyForCommand (rows[(size_t) capturingRow].commandId, {});

        cancelCapture();
        return true;
    }

    applyBinding (key);
    return true;
}

juce::String ShortcutEditorPanel::makeConflictMessage (const juce::KeyPress& key, const juce::String& otherCommandName)
{
    return "\"" + key.getTextDescription() + "\" is already assigned to \"" + otherCommandName + "\".\n\nReassign it?";
}

void ShortcutEditorPanel::applyBinding (const juce::KeyPress& key)
{
    if (! isCommandRow (capturingRow))
        return;

    // Copied now, because cancelCapture forgets the row and the alert's callback runs after this
    // method has returned.
    const auto commandId = rows[(size_t) capturingRow].commandId;

    if (key.isValid())
    {
        const auto otherId = shortcuts.findCommandForKey (key, commandId);

        if (otherId.isNotEmpty())
        {
            juce::String otherName;

            for (const auto& command : shortcuts.getCommands())
                if (command.id == otherId)
                    otherName = command.name;

            // The capture ends before the alert opens, so keys pressed from then on are not taken
            // as a binding. The map stays unchanged until the user picks "Reassign".
            cancelCapture();
            const auto options = juce::MessageBoxOptions()
                                     .withIconType (juce::MessageBoxIconType::WarningIcon)
                                     .withTitle ("Shortcut Conflict")
                                     .withMessage (makeConflictMessage (key, otherName))
                                     .withButton ("Reassign")
                                     .withButton ("Cancel")
                                     .withAssociatedComponent (this);
            juce::AlertWindow::showAsync (
                options,
                [safe = juce::Component::SafePointer<ShortcutEditorPanel> (this), otherId, commandId, key] (int result)
                {
                    if (safe == nullptr || result != reassignResult)
                        return;

                    // The other command gives up the key before this one gets it, so the two don't
                    // share it in between.
                    safe->shortcuts.setKeyForCommand (otherId, {});
                    safe->shortcuts.setKeyForCommand (commandId, key);
                    safe->list.repaint();
                });
            return;
        }
    }

    shortcuts.setKeyForCommand (commandId, key);
    cancelCapture();
}

void ShortcutEditorPanel::applyColours()
{
    // The list is transparent so that the frame the panel paints behind it shows through.
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    hintLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    resetAllButton.setColour (juce::TextButton::textColourOffId, KalvoTheme::error().withAlpha (0.9f));
}

void ShortcutEditorPanel::lookAndFeelChanged() { applyColours(); }

void ShortcutEditorPanel::paint (juce::Graphics& g)
{
    g.fillAll (KalvoTheme::background());
    settingsLayout::paintListFrame (g, list.getBounds());
}

void ShortcutEditorPanel::resized()
{
    using namespace settingsLayout;
    auto area = getLocalBounds().reduced (inset);
    // The button row is cut off before the list takes the rest. At 450 by 550 the area is 426 by
    // 526, and the list ends up 424 by 490.
    auto bottom = takeButtonRow (area);
    resetAllButton.setBounds (bottom.removeFromRight (buttonWidth));
    bottom.removeFromRight (8);
    hintLabel.setBounds (bottom);
    // Leaves the 1 px on each side by which paintListFrame grows the list's bounds.
    list.setBounds (area.reduced (1));
}

void showShortcutEditorDialog (KeyboardShortcuts& shortcuts, juce::Component* caller)
{
    // Escape belongs to the panel: it cancels a key capture.
    openDialogWindow (caller, std::make_unique<ShortcutEditorPanel> (shortcuts), "Keyboard Shortcuts",
                      KalvoTheme::surface(), false);
}

} // namespace kalvo
