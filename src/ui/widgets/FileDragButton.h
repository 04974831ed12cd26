#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

/** A text button that can also be dragged out of the window: once the mouse
    has moved 8 px from the press, it asks fileProvider for a file and offers
    it to other applications as a file drag (once per press). A release over
    the button is still a click. Message thread. */
class FileDragButton : public juce::TextButton
{
public:
    static constexpr int dragThreshold = 8;

    explicit FileDragButton (const juce::String& text);
    ~FileDragButton() override;

    /** The file to drag; an empty file (or no provider) drags nothing. */
    std::function<juce::File()> fileProvider;
    /** How the file is handed out; the system's external file drag unless replaced. */
    std::function<void (const juce::File&)> startExternalDrag;

    bool hasDragStarted() const noexcept { return dragStarted; }

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileDragButton)
};

} // namespace kalvo
