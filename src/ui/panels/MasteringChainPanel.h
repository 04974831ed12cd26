#pragma once

#include "ui/panels/SongSliderAutomationBinding.h"
#include "ui/widgets/UiFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

class KalvoProject;
class MasteringChainPlugin;
class SongAutomationHost;

namespace mastering
{
class MasteringController;
class MasteringEditor;
} // namespace mastering

/** The Mixer's mastering view: owns the mastering workflow controller and its
    editor, binds them to the chain plug-in on the master track and drives both
    from the frame clock at 60 Hz. The editor's automation gestures go to the
    song parameter registry as "mastering:" + id under the Mixer node's id.

    Message thread only. */
class MasteringChainPanel : public juce::Component, private UiFrameClock::Listener
{
public:
    MasteringChainPanel();
    ~MasteringChainPanel() override;

    /** A chain edit; true when it is complete (one undo step). */
    std::function<void (bool commit)> onChanged;
    /** The editor's back button: the Mixer goes back to its strips. */
    std::function<void()> onCloseRequested;

    /** Not owned; may be null. */
    void setProject (KalvoProject* p) noexcept { project = p; }
    /** Where automation gestures go (not owned); null: nowhere. */
    void setSongAutomation (SongAutomationHost* host) noexcept { songAutomation = host; }
    /** The Mixer node's id, under which mastering parameters are addressed (null without a Mixer). */
    void setOwnerId (const juce::Uuid& id) noexcept { ownerId = id; }
    /** Where takes, references and previews go; the application data's "Mastering" folder by default. */
    void setSessionFolder (const juce::File& f) { sessionFolder = f; }

    /** Binds to the chain plug-in, or unbinds with null; the same plug-in again changes nothing. */
    void setPlugin (MasteringChainPlugin*);
    MasteringChainPlugin* getPlugin() const noexcept { return plugin; }

    mastering::MasteringController& getController() noexcept { return *controller; }
    mastering::MasteringEditor& getEditor() noexcept { return *editor; }
    /** The sliders handed to song automation, once each. */
    int getNumRegisteredSliders() const noexcept { return (int) songBindings.size(); }

    void frameTick() override;
    bool wantsFrameTick() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void registerSlider (juce::Slider&, const juce::String& id);
    void forwardGesture (const juce::String& id, int phase, float value);

    MasteringChainPlugin* plugin = nullptr; // the plug-in is held by the controller's host while bound
    std::unique_ptr<mastering::MasteringController> controller;
    std::unique_ptr<mastering::MasteringEditor> editor;
    KalvoProject* project = nullptr;
    SongAutomationHost* songAutomation = nullptr;
    juce::Uuid ownerId = juce::Uuid::null();
    juce::File sessionFolder;
    std::vector<std::unique_ptr<SongSliderAutomationBinding>> songBindings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringChainPanel)
};

} // namespace kalvo
