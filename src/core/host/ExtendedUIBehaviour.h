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
    /** How plug-in editor windows are made and rebuilt: the UI layer gives its own. */
    struct PluginWindowHooks
    {
        std::function<std::unique_ptr<juce::Component> (engine::PluginWindowState&)> create;
        std::function<void (engine::Plugin&)> recreateContentAsync;
    };

    /** Without hooks no plug-in window is made. */
    explicit ExtendedUIBehaviour (PluginWindowHooks hooks = {});

    std::unique_ptr<juce::Component> createPluginWindow (engine::PluginWindowState&) override;
    void recreatePluginWindowContentAsync (engine::Plugin&) override;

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
    PluginWindowHooks windowHooks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtendedUIBehaviour)
};

} // namespace kalvo
