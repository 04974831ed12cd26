#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** Holds a dialog's or call-out's real content as its only child, drawn scaled
    (the content's transform), and owns it. The content keeps the size it had when
    it was handed over; only the transform makes it larger or smaller. */
class ScaledDialogContent : public juce::Component
{
public:
    explicit ScaledDialogContent (std::unique_ptr<juce::Component> content);
    ~ScaledDialogContent() override;

    juce::Component* getContent() const noexcept { return content.get(); }

    void resized() override;

private:
    std::unique_ptr<juce::Component> content;
    int contentWidth = 0, contentHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledDialogContent)
};

} // namespace kalvo
