#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

/** The vertical bar the user drags to resize a side panel of the main window.
    Dragging to the left makes the panel wider. Message thread. */
class PanelSplitter : public juce::Component
{
public:
    static constexpr int minimumWidth = 280, maximumWidth = 700;

    PanelSplitter();

    /** The width of the panel the splitter sizes; the owner keeps it up to date. */
    void setValue (int width) noexcept { value = width; }
    int getValue() const noexcept { return value; }

    /** Called with the new width while dragging. */
    std::function<void (int)> onResize;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    int value = minimumWidth;
    int valueAtMouseDown = minimumWidth;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelSplitter)
};

} // namespace kalvo
