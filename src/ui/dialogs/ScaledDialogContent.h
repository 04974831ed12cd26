#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** Holds a dialog's real content as its only child, drawn scaled, and owns it. */
class ScaledDialogContent : public juce::Component
{
public:
    explicit ScaledDialogContent (std::unique_ptr<juce::Component> content);
    ~ScaledDialogContent() override;

    juce::Component* getContent() const noexcept { return content.get(); }

private:
    std::unique_ptr<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledDialogContent)
};

} // namespace kalvo
