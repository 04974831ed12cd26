#pragma once

#include "song/automation/ParameterAddress.h"
#include "ui/editors/NodeEditorPanel.h"

namespace kalvo
{

namespace song
{
class SongParameterRegistry;
}

/** Ties one slider of a panel to song automation: a drag reports its
    gesture phases (begin, change, end) with the slider's value to the song
    parameter registry, and a right press offers "Show Automation".

    The parameter is found anew at each gesture and menu: by the explicit
    id when one is given, else by the slider's label matched against the
    parameters registered for the panel's node. The panel owns its hooks; the
    slider may go first (a safe pointer). Message thread. */
class NodeEditorPanel::SliderAutomationHook : public juce::Slider::Listener, public juce::MouseListener
{
public:
    SliderAutomationHook (NodeEditorPanel& panel, juce::Slider& slider);
    ~SliderAutomationHook() override;

    juce::Slider* getSlider() const noexcept { return slider.getComponent(); }
    const juce::String& getLabel() const noexcept { return label; }
    const juce::String& getParameterId() const noexcept { return parameterId; }
    bool isGestureActive() const noexcept { return gestureActive; }

    void setLabel (const juce::String& text) { label = text; }
    void setParameterId (const juce::String& id) { parameterId = id; }

    /** The address the slider drives now; invalid (null owner) for none. */
    song::ParameterAddress resolveAddress() const;
    /** Opens the "Show Automation" menu (asynchronously); nothing without a song host or slider. */
    void menu();

    /** The address of (owner, id) when the registry knows it, else by the label's key
        among owner's parameters when exactly one matches; else invalid. */
    static song::ParameterAddress resolve (const song::SongParameterRegistry&, const juce::Uuid& owner,
                                           const juce::String& parameterId, const juce::String& label);
    /** Lower case, a to z and 0 to 9 only. */
    static juce::String normaliseKey (const juce::String& text);

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void sendGesture (int phase);

    NodeEditorPanel& panel;
    juce::Component::SafePointer<juce::Slider> slider;
    juce::String label, parameterId;
    bool gestureActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderAutomationHook)
};

} // namespace kalvo
