#pragma once

#include "ui/widgets/InstrumentPortraitPreferences.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kalvo
{

/** The picture of a built-in instrument in its editor panel, with a close
    button drawn only while the pointer is over the picture. Hiding it is
    remembered in InstrumentPortraitPreferences; the View menu brings it back.

    The owning panel supplies the image and calls updateVisibility after its
    layout; the portrait starts hidden. Message thread. */
class InstrumentPortrait : public juce::ImageComponent, private juce::ChangeListener
{
public:
    static constexpr int minimumParentWidth = 640;

    /** The small hide button in the top-right corner. */
    class CloseButton : public juce::Button
    {
    public:
        explicit CloseButton (InstrumentPortrait& owner);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        InstrumentPortrait& owner;
    };

    /** prefs: the preferences to use, or null for the shared instance. */
    InstrumentPortrait (const juce::String& instrumentId, InstrumentPortraitPreferences* prefs = nullptr);
    ~InstrumentPortrait() override;

    /** The preference is visible and the parent is at least 640 pixels wide. */
    bool shouldShow() const;
    /** Shows or hides the portrait as shouldShow says; when that changed, lays the
        parent out again and calls onShownOrHidden. */
    void updateVisibility();

    /** The portrait appeared or went: the owning panel's height may follow it. */
    std::function<void()> onShownOrHidden;

    CloseButton& getCloseButton() noexcept { return closeButton; }
    const juce::String& getInstrumentId() const noexcept { return instrumentId; }

    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::String instrumentId;
    std::shared_ptr<InstrumentPortraitPreferences> sharedPreferences;
    InstrumentPortraitPreferences& preferences;
    CloseButton closeButton;
    bool lastPreference = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentPortrait)
};

} // namespace kalvo
