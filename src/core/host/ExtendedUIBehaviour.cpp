/*
 * Answers the engine's requests for plug-in windows and message boxes. Window requests go to the
 * hooks given at construction, with a fallback when a hook is empty. Each box is built by a static
 * make function and then shown asynchronously by the matching show function, so its texts and
 * buttons can be examined without opening it. The order in which buttons are added decides the
 * number that the callbacks receive.
 */
#include "core/host/ExtendedUIBehaviour.h"

namespace kalvo
{

// Only an empty string takes the fallback; a text of spaces is kept as it is.
static juce::String orDefault (const juce::String& text, const char* fallback)
{
    return text.isEmpty() ? juce::String (fallback) : text;
}

// The active window is looked up when the options are built, not when the box appears, so build
// them right before showing. It can be null, and then the box has no associated component.
static juce::MessageBoxOptions makeOptions (const juce::String& title, const juce::String& message)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::NoIcon)
        .withTitle (title)
        .withMessage (message)
        .withAssociatedComponent (juce::TopLevelWindow::getActiveTopLevelWindow());
}

ExtendedUIBehaviour::ExtendedUIBehaviour (PluginWindowHooks hooks) : windowHooks (std::move (hooks)) {}

std::unique_ptr<juce::Component> ExtendedUIBehaviour::createPluginWindow (engine::PluginWindowState& state)
{
    // A null result tells the engine that there is no window to show, so callers have to cope with
    // it.
    return windowHooks.create != nullptr ? windowHooks.create (state) : nullptr;
}

void ExtendedUIBehaviour::recreatePluginWindowContentAsync (engine::Plugin& plugin)
{
    // Unlike window creation, a missing hook here leaves the work to the base class instead of
    // doing nothing.
    if (windowHooks.recreateContentAsync != nullptr)
        windowHooks.recreateContentAsync (plugin);
    else
        engine::UIBehaviour::recreatePluginWindowContentAsync (plugin);
}

juce::MessageBoxOptions ExtendedUIBehaviour::makeWarningOptions (const juce::String& title, const juce::String& message)
{
    return makeOptions (title, message).withButton ("OK");
}

juce::MessageBoxOptions ExtendedUIBehaviour::makeOkCancelOptions (const juce::String& title,
                                                                  const juce::String& message,
                                                                  const juce::String& okText,
                                                                  const juce::String& cancelText)
{
    // OK has to stay first: showOkCancelAlertBoxAsync() takes result 1 as acceptance, so with
    // Cancel in front a cancel would be passed on as true.
    return makeOptions (title, message)
        .withButton (orDefault (okText, "OK"))
        .withButton (orDefault (cancelText, "Cancel"));
}

juce::MessageBoxOptions ExtendedUIBehaviour::makeYesNoCancelOptions (const juce::String& title,
                                                                     const juce::String& message,
                                                                     const juce::String& yesText,
                                                                     const juce::String& noText,
                                                                     const juce::String& cancelText)
{
    // Callers get the position as a number, so swapping the first two buttons would swap yes and
    // no for them without a compile error.
    return makeOptions (title, message)
        .withButton (orDefault (yesText, "Yes"))
        .withButton (orDefault (noText, "No"))
        .withButton (orDefault (cancelText, "Cancel"));
}

void ExtendedUIBehaviour::showWarningAlert (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showAsync (makeWarningOptions (title, message), nullptr);
}

// Returns before the user has answered. The callback is moved into the lambda and may run much
// later, so whatever it refers to must still exist then.
void ExtendedUIBehaviour::showOkCancelAlertBoxAsync (const juce::String& title, const juce::String& message,
                                                     const juce::String& okText, const juce::String& cancelText,
                                                     std::function<void (bool)> callback)
{
    // A box's buttons report 1, 2, ... from the left, and its last button 0.
    juce::AlertWindow::showAsync (makeOkCancelOptions (title, message, okText, cancelText),
                                  [cb = std::move (callback)] (int result)
                                  {
                                      // Calling an empty std::function throws, so a caller who
                                      // does not need the answer may pass none.
                                      if (cb)
                                          cb (result == 1);
                                  });
}

void ExtendedUIBehaviour::showYesNoCancelAlertBoxAsync (const juce::String& title, const juce::String& message,
                                                        const juce::String& yesText, const juce::String& noText,
                                                        const juce::String& cancelText,
                                                        std::function<void (int)> callback)
{
    juce::AlertWindow::showAsync (makeYesNoCancelOptions (title, message, yesText, noText, cancelText),
                                  [cb = std::move (callback)] (int result)
                                  {
                                      if (cb)
                                          cb (result);
                                  });
}

} // namespace kalvo
