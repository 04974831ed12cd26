#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

class AutomationLanePanel;

/** A resizable window around a second automation lane panel on a source. The
    close button deletes the window on a later turn of the message loop, never
    inside its own callback. Message thread. */
class AutomationEditorWindow : public juce::DocumentWindow
{
public:
    static constexpr int defaultWidth = 800, defaultHeight = 300;

    AutomationEditorWindow (const juce::String& title, std::unique_ptr<AutomationLanePanel> panel);
    ~AutomationEditorWindow() override;

    AutomationLanePanel* getPanel() const;
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (AutomationEditorWindow)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationEditorWindow)
};

} // namespace kalvo
