#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** The About box: the application icon, name, version and the maker's rows. Message thread. */
class AboutContent : public juce::Component
{
public:
    static constexpr int defaultWidth = 380, defaultHeight = 300;
    static constexpr const char* makerNotice = "Made by Quillforge Audio";
    static constexpr const char* makerAddress = "https://quillforge.audio";

    AboutContent();

    /** The icon as decoded from the "app_icon_png" resource (invalid when missing). */
    const juce::Image& getIcon() const noexcept { return icon; }
    const juce::OwnedArray<juce::Label>& getLabels() const noexcept { return labels; }

    void paint (juce::Graphics&) override;
    /** Re-reads the theme's colours. */
    void lookAndFeelChanged() override;

    static constexpr int iconX = 130, iconY = 24, iconSize = 120;

private:
    juce::Label& addRow (const juce::String& text, juce::Rectangle<int> bounds, float fontSize, int weight,
                         juce::Colour colour);

    juce::Image icon;
    juce::OwnedArray<juce::Label> labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutContent)
};

} // namespace kalvo
