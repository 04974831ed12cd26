#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo::mastering
{

/** Every button of the mastering editor: painted by its button role through
    the application's look and feel. Message thread. */
class EditorTab : public juce::TextButton
{
public:
    explicit EditorTab (const juce::String& text) : juce::TextButton (text) {}

    /** The role painted: the "kalvoButtonRole" property, else 6 in a radio group,
        4 when it toggles on click, else 0. */
    int paintedRole();

    /** The text rectangle: padding, and room left for a pill switch or a role-5 mark. */
    static juce::Rectangle<float> textArea (juce::Rectangle<float> bounds, bool labelledPill, int role);

    void paintButton (juce::Graphics&, bool mouseOver, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorTab)
};

} // namespace kalvo::mastering
