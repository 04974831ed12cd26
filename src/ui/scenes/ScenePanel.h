#pragma once

#include "base/DelayedCalls.h"

#include "song/scenes/SceneManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace kalvo
{

class KalvoProject;

/** The strip of sixteen scene slots beside a fade-length chooser. A click on a
    stored slot triggers it with the chosen fade, Ctrl+click (or "Capture Here")
    stores the current state into the slot, and the slot's menu renames or
    clears it. Follows the project's scene manager and animates a queued
    trigger and a running crossfade. Message thread only. */
class ScenePanel : public juce::Component, private SceneManager::Listener, private juce::Timer
{
public:
    static constexpr int slotWidth = 28, slotGap = 2, chooserGap = 12, labelWidth = 32, labelGap = 2, chooserWidth = 80,
                         timerHz = 30, appliedRepeatMs = 50;

    /** One slot: copies of the slot's state that the panel writes; it never reads the manager. */
    class SceneSlotButton : public juce::Component
    {
    public:
        SceneSlotButton (ScenePanel& owner, int slot);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void showContextMenu();
        void showRenameDialog();

        int getSlot() const noexcept { return slot; }
        bool isStored() const noexcept { return stored; }
        bool isActive() const noexcept { return active; }
        bool isCrossfadeTarget() const noexcept { return target; }
        bool isPending() const noexcept { return pending; }
        const juce::String& getSceneName() const noexcept { return name; }
        /** The two characters (or the slot number) it shows. */
        juce::String getCaption() const;

    private:
        friend class ScenePanel;
        juce::Colour fillColour (juce::uint32 nowMs) const;

        ScenePanel& owner;
        const int slot;
        bool stored = false, active = false, target = false, pending = false;
        juce::String name;
        bool touchPressPending = false;
        juce::ModifierKeys touchModifiers;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SceneSlotButton)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SceneSlotButton)
    };

    ScenePanel();
    ~ScenePanel() override;

    /** Called after the active scene changed or a crossfade completed (and again 50 ms later). */
    std::function<void()> onSceneApplied;
    /** Called with the slot when a scene asked to fade was applied at once: the graph's nodes
        changed since it was stored. */
    std::function<void (int slot)> onTopologyRecall;

    /** Moves the listener to the project's scene manager (none for null) and shows its slots. */
    void setProject (KalvoProject*);
    KalvoProject* getProject() const noexcept { return project; }
    double getFadeBeats() const;
    void refreshSlots();
    void handleSlotClick (int slot, juce::ModifierKeys modifiers);

    SceneSlotButton& getSlotButton (int slot) { return *buttons[(size_t) juce::jlimit (0, 15, slot)]; }
    juce::ComboBox& getFadeChooser() noexcept { return fadeChooser; }
    juce::Label& getFadeLabel() noexcept { return fadeLabel; }
    bool isCrossfadeShown() const noexcept { return crossfading; }
    float getCrossfadeProgress() const noexcept { return crossfadeProgress; }
    bool isAnimating() const noexcept { return isTimerRunning(); }

    void resized() override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

private:
    void activeSceneChanged (int) override;
    void crossfadeStarted (int) override;
    void crossfadeCompleted (int) override;
    void crossfadeProgressChanged (float) override;
    void sceneContentChanged (int) override;
    void scenePending (int) override;
    void sceneAppliedForChangedTopology (int) override;
    void timerCallback() override;

    void refreshSlotsLater();
    void notifyApplied();
    void applyThemeColours();

    KalvoProject* project = nullptr;
    std::array<std::unique_ptr<SceneSlotButton>, SceneManager::numSlots> buttons;
    juce::ComboBox fadeChooser;
    juce::Label fadeLabel;
    float crossfadeProgress = 0.0f;
    bool crossfading = false;
    DelayedCalls delayedCalls; // last: pending calls are cancelled before anything they use goes

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScenePanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScenePanel)
};

} // namespace kalvo
