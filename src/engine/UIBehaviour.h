#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo::engine
{

class Plugin;
class PluginWindowState;

/** How the engine shows windows and messages; hosts override what they need.
    Message thread only. */
class UIBehaviour
{
public:
    virtual ~UIBehaviour() = default;

    /** Creates the window for a window state; the state owns what is returned. Null: no window. */
    virtual std::unique_ptr<juce::Component> createPluginWindow (PluginWindowState&) { return {}; }

    /** Rebuilds a plug-in's editor shortly after the call. */
    virtual void recreatePluginWindowContentAsync (Plugin&);

    virtual void showWarningAlert (const juce::String& title, const juce::String& message);

    virtual void showOkCancelAlertBoxAsync (const juce::String& title, const juce::String& message,
                                            const juce::String& okText, const juce::String& cancelText,
                                            std::function<void (bool)> callback);

    /** The callback receives 1 (yes), 2 (no) or 0 (cancel or dismissed). */
    virtual void showYesNoCancelAlertBoxAsync (const juce::String& title, const juce::String& message,
                                               const juce::String& yesText, const juce::String& noText,
                                               const juce::String& cancelText, std::function<void (int)> callback);
};

} // namespace kalvo::engine
