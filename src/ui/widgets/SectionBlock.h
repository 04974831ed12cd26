#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kalvo
{

/** A titled frame that editor panels draw behind a group of controls:
    optionally around one owned content component, optionally folding when its
    header is clicked. The parent decides how tall it is. Message thread. */
class SectionBlock : public juce::Component
{
public:
    static constexpr int headerHeight = 22;

    explicit SectionBlock (const juce::String& title);

    void setTitle (const juce::String& text);
    const juce::String& getTitle() const noexcept { return title; }

    /** Called with the new state after a click folded or unfolded the block. */
    std::function<void (bool collapsed)> onCollapsedChanged;
    /** Whether a click on the header folds the block. */
    bool collapsible = false;
    bool collapsed = false;
    /** The framed component, owned; the owner adds it as a child. */
    std::unique_ptr<juce::Component> content;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    juce::String title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionBlock)
};

} // namespace kalvo
