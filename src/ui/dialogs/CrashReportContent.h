#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

/** The crash-report offer's content: what would be sent, an optional note, a
    "Don't ask again" toggle and the two answers. Either button calls the result
    once, then closes the enclosing dialog window; closing the window any other
    way calls nothing. Message thread. */
class CrashReportContent : public juce::Component
{
public:
    /** send, note as typed, do not ask again. */
    using ResultCallback = std::function<void (bool send, const juce::String& note, bool doNotAskAgain)>;

    static constexpr int defaultWidth = 560, defaultHeight = 470;

    CrashReportContent (const juce::String& shownText, int numOlderReports);

    ResultCallback onResult;

    void resized() override;
    void paint (juce::Graphics&) override;
    /** Re-reads the theme's colours. */
    void lookAndFeelChanged() override;

    juce::TextEditor& getReportField() noexcept { return reportField; }
    juce::TextEditor& getNoteField() noexcept { return noteField; }
    juce::ToggleButton& getDontAskToggle() noexcept { return dontAskToggle; }
    juce::TextButton& getSendButton() noexcept { return sendButton; }
    juce::TextButton& getDontSendButton() noexcept { return dontSendButton; }
    const juce::Label& getDescriptionLabel() const noexcept { return descriptionLabel; }

private:
    void answer (bool send);

    juce::Label titleLabel, descriptionLabel, noteLabel;
    juce::TextEditor reportField, noteField;
    juce::ToggleButton dontAskToggle { "Don't ask again" };
    juce::TextButton sendButton { "Send Report" }, dontSendButton { "Don't Send" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrashReportContent)
};

} // namespace kalvo
