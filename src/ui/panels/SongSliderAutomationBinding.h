#pragma once

#include "song/automation/ParameterAddress.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

namespace song
{
class SongParameterRegistry;
}

/** Ties one slider to one song parameter: a drag reports its gesture phases
    (begin, one change per value change, end) with the slider's own value to
    the song parameter registry, and a right press offers "Show Automation"
    (or the owner's own menu instead).

    Registry and address come from the owner's getters, asked anew at every
    use. Owner and slider are held weakly: once either is gone the binding
    does nothing. Message thread. */
class SongSliderAutomationBinding : public juce::Slider::Listener, public juce::MouseListener
{
public:
    using RegistryGetter = std::function<song::SongParameterRegistry*()>;
    using AddressGetter = std::function<song::ParameterAddress()>;

    SongSliderAutomationBinding (juce::Component& owner, juce::Slider& slider, RegistryGetter registry,
                                 AddressGetter address, std::function<void()> customMenu = {});
    ~SongSliderAutomationBinding() override;

    juce::Slider* getSlider() const noexcept { return slider.getComponent(); }
    bool isAlive() const noexcept { return owner != nullptr && slider != nullptr; }
    bool isGestureActive() const noexcept { return gestureActive; }

    /** Phase 0 begin, 1 change, 2 end. */
    void sendGesture (int phase);
    void showMenu();

    /** The one-item menu at the slider: "Show Automation", enabled when the registry
        offers the address for automation; onShow runs when it is picked. */
    static void showAutomationMenu (juce::Slider& slider, bool enabled, std::function<void()> onShow);

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    juce::Component::SafePointer<juce::Component> owner;
    juce::Component::SafePointer<juce::Slider> slider;
    RegistryGetter registryGetter;
    AddressGetter addressGetter;
    std::function<void()> customMenu;
    bool gestureActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongSliderAutomationBinding)
};

} // namespace kalvo
