#pragma once

#include "ui/window/StatusSink.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** The status line under the toolbar: the last thing that happened, at the
    right, and the announcements that go with it for screen readers.
    Message thread only. */
class StatusStrip : public juce::Component, public StatusSink
{
public:
    static constexpr int height = 32, maxLabelWidth = 200;

    StatusStrip();

    void setStatus (const juce::String& text) override;
    juce::String getStatus() const override { return label.getText(); }
    void announce (const juce::String& text) override;
    /** An announcement that interrupts (a failure the user must hear). */
    void announceUrgently (const juce::String& text);

    juce::Label& getLabel() noexcept { return label; }
    /** The theme's colour on the text. */
    void applyThemeColours();

    void resized() override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

private:
    void post (const juce::String& text, juce::AccessibilityHandler::AnnouncementPriority priority);

    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusStrip)
};

} // namespace kalvo
