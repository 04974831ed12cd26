#pragma once

#include "ui/main/ToolbarFitting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kalvo
{

class KalvoProject;

/** The main window's toolbar: the Modules, Instruments and Effects selectors,
    the master key's root and scale, and the CPU readout at the right. What
    does not fit leaves into the overflow menu, highest hiding priority first.
    The master key boxes set the project's key; the selectors only ask for
    their menus. Message thread only. */
class MainToolbar : public juce::Component
{
public:
    static constexpr int height = 36, cpuLabelWidth = 55;
    static constexpr int selectorModules = 0, selectorInstruments = 1, selectorEffects = 2;

    /** project: not owned, outlives this. */
    explicit MainToolbar (KalvoProject& project);

    /** A selector's menu, at the component it belongs to (its button, or the
        overflow button while the button is hidden). */
    std::function<void (int selector, juce::Component& target)> onSelectorMenu;
    /** The master key changed from the boxes (one undo step). */
    std::function<void()> onMasterKeyChanged;

    /** The boxes from the project's master key, without telling anyone. */
    void syncMasterKeyControls();
    void setCpuText (const juce::String& text);
    /** The theme's colours on the controls that do not take them from the look and feel. */
    void applyThemeColours();

    juce::TextButton& getOverflowButton() noexcept { return overflowButton; }
    const std::vector<ToolbarOverflowEntry>& getToolbarOverflow() const noexcept { return toolbarOverflow; }
    juce::PopupMenu buildToolbarOverflowMenu() const;
    void applyToolbarOverflowChoice (int result);
    juce::ComboBox& getKeyRootBox() noexcept { return keyRootBox; }
    juce::ComboBox& getKeyScaleBox() noexcept { return keyScaleBox; }
    juce::Label& getCpuLabel() noexcept { return cpuLabel; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

private:
    void showSelectorMenu (int selector);
    void showToolbarOverflowMenu();
    void applyMasterKeyBoxes (bool rootChanged);

    KalvoProject& project;
    juce::TextButton overflowButton { juce::String::charToString ((juce::juce_wchar) 0xE5D4) };
    juce::TextButton modulesButton { juce::String::charToString ((juce::juce_wchar) 0xE871) + " Modules" };
    juce::TextButton instrumentsButton { juce::String::charToString ((juce::juce_wchar) 0xE405) + " Instruments" };
    juce::TextButton effectsButton { juce::String::charToString ((juce::juce_wchar) 0xE429) + " Effects" };
    juce::ComboBox keyRootBox, keyScaleBox;
    juce::Label cpuLabel;
    std::vector<ToolbarOverflowEntry> toolbarOverflow;
    std::vector<int> separatorPositions;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainToolbar)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainToolbar)
};

} // namespace kalvo
