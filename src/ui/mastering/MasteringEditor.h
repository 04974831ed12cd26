#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kalvo::mastering
{

class MasteringController;

/** The mastering chain's user interface: a realtime view (header, meters and
    the Maximizer's visual) and the open editor with the tabs Chain, Takes,
    Compare and Deliver. It never writes the chain's state itself: every edit
    goes to the controller's editState, and every frame shows the controller's model.

    Message thread only. The controller outlives the editor. */
class MasteringEditor : public juce::Component
{
public:
    enum AutomationGesturePhase
    {
        gestureBegin = 0,
        gestureChange = 1,
        gestureEnd = 2
    };

    explicit MasteringEditor (MasteringController&);
    ~MasteringEditor() override;

    /** The gestures that edits in a module visual produce, for song automation. */
    std::function<void (const juce::String& parameterId, AutomationGesturePhase, float value)> onAutomationGesture;
    /** The user left the open editor with its back button. */
    std::function<void()> onBackToMixer;

    /** Installs the hook every automatable slider is handed to, the input trim at once. */
    void setAutomationGestureCallback (std::function<void (juce::Slider&, const juce::String& parameterId)>);
    /** Opens the editor on the Chain tab, or closes it (gestures ended, live mix playing). */
    void setActive (bool open);
    /** The frame's work, after the controller's update. */
    void updateFrame();

    class Impl;
    Impl& getImpl() noexcept { return *impl; }

    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringEditor)
};

} // namespace kalvo::mastering
