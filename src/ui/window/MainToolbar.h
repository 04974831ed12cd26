#pragma once

#include "ui/main/ToolbarFitting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kalvo
{

class KalvoProject;

/** The main window's toolbar: the Modules, Instruments and Effects selectors,
    the Qwerty, Mixer, Presets and Mod Matrix switches, the master key's root
    and scale, and at the right the CPU readout and the Panic button. What
    does not fit leaves into the overflow menu, highest hiding priority first.
    The master key boxes set the project's key; the selectors only ask for
    their menus, and the switches and Panic run the commands their keys run.
    Message thread only. */
class MainToolbar : public juce::Component
{
public:
    static constexpr int height = 36, cpuLabelWidth = 55, panicWidth = 70;
    static constexpr int selectorModules = 0, selectorInstruments = 1, selectorEffects = 2;

    /** project: not owned, outlives this. */
    explicit MainToolbar (KalvoProject& project);

    /** A selector's menu, at the component it belongs to (its button, or the
        overflow button while the button is hidden). */
    std::function<void (int selector, juce::Component& target)> onSelectorMenu;
    /** The master key changed from the boxes (one undo step). */
    std::function<void()> onMasterKeyChanged;
    /** A switch or Panic was clicked: its command ("toggleQwerty", "toggleMixer",
        "togglePresets", "toggleModPanel", "panic"), run as its key runs it. */
    std::function<void (const juce::String& command)> onCommand;

    /** The switches show what is on, without telling anyone. */
    void showSwitchStates (bool qwertyOn, bool mixerShown, bool presetsShown, bool modulationShown);

    /** The boxes from the project's master key, without telling anyone. */
    void syncMasterKeyControls();
    void setCpuText (const juce::String& text);
    /** The theme's colours on the controls that do not take them from the look and feel. */
    void applyThemeColours();

    juce::TextButton& getOverflowButton() noexcept { return overflowButton; }
    juce::TextButton& getModulesButton() noexcept { return modulesButton; }
    juce::TextButton& getInstrumentsButton() noexcept { return instrumentsButton; }
    juce::TextButton& getEffectsButton() noexcept { return effectsButton; }
    juce::TextButton& getQwertyButton() noexcept { return qwertyButton; }
    juce::TextButton& getMixerButton() noexcept { return mixerButton; }
    juce::TextButton& getPresetsButton() noexcept { return presetsButton; }
    juce::TextButton& getModMatrixButton() noexcept { return modMatrixButton; }
    juce::TextButton& getPanicButton() noexcept { return panicButton; }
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
    juce::TextButton qwertyButton { juce::String::charToString ((juce::juce_wchar) 0xE312) + " Qwerty" };
    juce::TextButton mixerButton { juce::String::charToString ((juce::juce_wchar) 0xE260) + " Mixer" };
    juce::TextButton presetsButton { juce::String::charToString ((juce::juce_wchar) 0xE2C8) + " Presets" };
    juce::TextButton modMatrixButton { juce::String::charToString ((juce::juce_wchar) 0xE3C9) + " Mod Matrix" };
    juce::TextButton panicButton { juce::String::charToString ((juce::juce_wchar) 0xE000) + " Panic" };
    juce::ComboBox keyRootBox, keyScaleBox;
    juce::Label cpuLabel;
    std::vector<ToolbarOverflowEntry> toolbarOverflow;
    std::vector<int> separatorPositions;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainToolbar)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainToolbar)
};

} // namespace kalvo
