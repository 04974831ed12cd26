#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kalvo
{

class KeyboardShortcuts;

/** The content of the "Keyboard Shortcuts" window: every command of the shortcut
    map under its group with its current key. A click on a command waits for the
    next key press and binds it (Escape cancels, Delete or Backspace unbinds); a
    key another command already has is taken over only after "Reassign" in a
    conflict alert; a right click offers "Reset to Default", and "Reset All" resets
    every command. The panel edits the map directly and saves nothing itself (the
    main window saves the map with its preferences). Message thread. */
class ShortcutEditorPanel : public juce::Component, public juce::ListBoxModel, private juce::KeyListener
{
public:
    static constexpr int panelWidth = 450, panelHeight = 550, rowHeightPx = 24;

    struct Row
    {
        bool isHeader = false;
        juce::String groupName, commandId, commandName;
    };

    explicit ShortcutEditorPanel (KeyboardShortcuts&);
    ~ShortcutEditorPanel() override;

    int getNumRows() override { return (int) rows.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    /** Key presses reaching the list box or the panel; consumed only while a row waits for a key. */
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    const std::vector<Row>& getRows() const noexcept { return rows; }
    int getCapturingRow() const noexcept { return capturingRow; }
    juce::ListBox& getList() noexcept { return list; }
    juce::TextButton& getResetAllButton() noexcept { return resetAllButton; }

    /** The conflict alert's text for a key already bound to another command. */
    static juce::String makeConflictMessage (const juce::KeyPress& key, const juce::String& otherCommandName);

private:
    void rebuildRows();
    void applyBinding (const juce::KeyPress&);
    void cancelCapture();
    void applyColours();
    bool isCommandRow (int row) const noexcept;

    KeyboardShortcuts& shortcuts;
    juce::ListBox list { "Keyboard Shortcuts", this };
    juce::TextButton resetAllButton { "Reset All" };
    juce::Label hintLabel;
    std::vector<Row> rows;
    int capturingRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShortcutEditorPanel)
};

/** Opens the "Keyboard Shortcuts" window around the caller (Escape does not close it). */
void showShortcutEditorDialog (KeyboardShortcuts&, juce::Component* caller);

} // namespace kalvo
