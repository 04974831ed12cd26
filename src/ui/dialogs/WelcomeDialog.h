#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

/** The start-up greeting: the example projects to open, an empty canvas, and
    whether to show this again. It decides nothing itself: each choice goes to
    its callback. Closing its window by the title bar or Escape calls nothing.
    Message thread. */
class WelcomeDialog : public juce::Component
{
public:
    static constexpr int defaultWidth = 420, defaultHeight = 352;

    explicit WelcomeDialog (const juce::StringArray& exampleNames);

    /** The chosen example's index, from 0. */
    std::function<void (int)> onOpenExample;
    std::function<void()> onStartEmpty;
    std::function<void (bool)> onShowOnStartupChanged;

    /** Example names as the menus show them: a space before each upper-case letter after the first. */
    static juce::String makeDisplayName (const juce::String& fileName);

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    juce::ComboBox& getExampleBox() noexcept { return exampleBox; }
    juce::TextButton& getOpenDemoButton() noexcept { return openDemoButton; }
    juce::TextButton& getStartEmptyButton() noexcept { return startEmptyButton; }
    juce::ToggleButton& getShowOnStartupToggle() noexcept { return showOnStartupToggle; }

private:
    void closeDialog();

    juce::Label titleLabel, introLabel, demoLabel;
    juce::ComboBox exampleBox;
    juce::TextButton openDemoButton { "Open Demo" }, startEmptyButton { "Start with an Empty Canvas" };
    juce::ToggleButton showOnStartupToggle { "Show this on startup" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WelcomeDialog)
};

} // namespace kalvo
