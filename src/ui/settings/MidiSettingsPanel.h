#pragma once

#include "core/control/MidiCCBindingManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

class MidiInputManager;

/** The content of the "MIDI Settings" window: which MIDI input devices the
    application listens to, the base octave and velocity of computer-keyboard
    notes, and the MIDI CC bindings, each removable on its own or all at once.
    The managers keep every value; the device list is read when the panel is
    built and on "Refresh", the binding list follows every change the binding
    manager reports. Message thread. */
class MidiSettingsPanel : public juce::Component, private MidiCCBindingManager::Listener
{
public:
    static constexpr int panelWidth = 420, panelHeight = 520;
    static constexpr int rowHeightPx = 24, binColumnWidth = 32;

    MidiSettingsPanel (MidiInputManager&, MidiCCBindingManager&);
    ~MidiSettingsPanel() override;

    /** Rebuilds the device toggles from the devices there are now. */
    void refreshDeviceList();

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    juce::Label& getEmptyListLabel() noexcept { return emptyLabel; }
    juce::TextButton& getRefreshButton() noexcept { return refreshButton; }
    juce::Slider& getOctaveSlider() noexcept { return octaveSlider; }
    juce::Slider& getVelocitySlider() noexcept { return velocitySlider; }
    juce::TextButton& getClearAllButton() noexcept { return clearAllButton; }
    juce::ListBox& getBindingList() noexcept { return bindingList; }
    /** The device toggles, in the devices' order. */
    std::vector<juce::ToggleButton*> getDeviceToggles() const;

private:
    /** The binding manager's list, one row per binding with a bin glyph at its right. */
    class BindingListModel : public juce::ListBoxModel
    {
    public:
        explicit BindingListModel (MidiCCBindingManager& m) : manager (m) {}
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    private:
        MidiCCBindingManager& manager;
    };

    struct DeviceToggle : public juce::ToggleButton
    {
        using juce::ToggleButton::ToggleButton;
        juce::String identifier;
    };

    void learnStateChanged (bool) override;
    void bindingsChanged() override;
    /** Runs the work now on the message thread, else posts it there (dropped once the panel is gone). */
    void onMessageThread (std::function<void (MidiSettingsPanel&)> work);
    void applyColours();

    MidiInputManager& inputs;
    MidiCCBindingManager& bindings;
    juce::Label devicesHeading, emptyLabel, qwertyHeading, octaveLabel, velocityLabel, bindingsHeading;
    juce::TextButton refreshButton { "Refresh" }, clearAllButton { "Clear All" };
    std::vector<std::unique_ptr<DeviceToggle>> deviceToggles;
    juce::Slider octaveSlider, velocitySlider;
    BindingListModel listModel { bindings };
    juce::ListBox bindingList { "CC Bindings", &listModel };
    std::vector<juce::Rectangle<int>> rules;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSettingsPanel)
};

/** Opens the "MIDI Settings" window around the caller. */
void showMidiSettingsDialog (MidiInputManager&, MidiCCBindingManager&, juce::Component* caller);

} // namespace kalvo
