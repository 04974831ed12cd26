#pragma once

#include "engine/UIBehaviour.h"

namespace kalvo
{

/** How Kalvo's engines show windows and messages: alert boxes without icons,
    attached to the active top-level window, with default button texts for
    empty ones. Message thread. */
class ExtendedUIBehaviour : public engine::UIBehaviour
{
public:
    ExtendedUIBehaviour() = default;

    void showWarningAlert (const juce::String& title, const juce::String& message) override;

    /** The callback receives true for the first (OK) button, false for the second or a dismissal. */
    void showOkCancelAlertBoxAsync (const juce::String& title, const juce::String& message, const juce::String& okText,
                                    const juce::String& cancelText, std::function<void (bool)> callback) override;

    /** The callback receives the box's result unchanged: 1 yes, 2 no, 0 cancel or dismissed. */
    void showYesNoCancelAlertBoxAsync (const juce::String& title, const juce::String& message,
                                       const juce::String& yesText, const juce::String& noText,
                                       const juce::String& cancelText, std::function<void (int)> callback) override;

    /** The boxes as they are shown; empty texts become "OK"/"Cancel" and "Yes"/"No"/"Cancel". */
    static juce::MessageBoxOptions makeWarningOptions (const juce::String& title, const juce::String& message);
    static juce::MessageBoxOptions makeOkCancelOptions (const juce::String& title, const juce::String& message,
                                                        const juce::String& okText, const juce::String& cancelText);
    static juce::MessageBoxOptions makeYesNoCancelOptions (const juce::String& title, const juce::String& message,
                                                           const juce::String& yesText, const juce::String& noText,
                                                           const juce::String& cancelText);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtendedUIBehaviour)
};

} // namespace kalvo
