/*
 * Supplies the default windows and message boxes, built on JUCE's alert windows, for hosts that do
 * not override them. The boxes are asynchronous: the call returns at once and the answer arrives
 * later through the callback, on the message thread. Empty button texts are replaced by English
 * defaults.
 */
#include "engine/UIBehaviour.h"

#include "engine/Plugin.h"

namespace kalvo::engine
{

void UIBehaviour::recreatePluginWindowContentAsync (Plugin& plugin)
{
    auto& state = plugin.windowState;

    // A plug-in window that is not showing is left alone, so this never opens one the user had
    // closed. For a showing one, the close must come first so that the show starts from a closed
    // window.
    if (state.isWindowShowing())
    {
        state.closeWindowExplicitly();
        state.showWindowExplicitly();
    }
}

void UIBehaviour::showWarningAlert (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

// The callback gets true only for result 1, the OK button; Cancel and dismissing the box both give
// 0 and so false. Anything the callback captures must still be valid when the user answers, which
// can be long after this call returned.
void UIBehaviour::showOkCancelAlertBoxAsync (const juce::String& title, const juce::String& message,
                                             const juce::String& okText, const juce::String& cancelText,
                                             std::function<void (bool)> callback)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message,
                                        okText.isEmpty() ? juce::String ("OK") : okText,
                                        cancelText.isEmpty() ? juce::String ("Cancel") : cancelText, nullptr,
                                        juce::ModalCallbackFunction::create (
                                            [cb = std::move (callback)] (int result)
                                            {
                                                // An empty std::function throws when called, so a
                                                // caller that does not need the answer may pass
                                                // none.
                                                if (cb)
                                                    cb (result == 1);
                                            }));
}

// Unlike the OK and Cancel box, this passes the result number on unchanged, because a bool could
// not tell No (2) from Cancel (0). Testing it for non-zero would therefore take No as agreement.
void UIBehaviour::showYesNoCancelAlertBoxAsync (const juce::String& title, const juce::String& message,
                                                const juce::String& yesText, const juce::String& noText,
                                                const juce::String& cancelText, std::function<void (int)> callback)
{
    juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message,
                                           yesText.isEmpty() ? juce::String ("Yes") : yesText,
                                           noText.isEmpty() ? juce::String ("No") : noText,
                                           cancelText.isEmpty() ? juce::String ("Cancel") : cancelText, nullptr,
                                           juce::ModalCallbackFunction::create (
                                               [cb = std::move (callback)] (int result)
                                               {
                                                   if (cb)
                                                       cb (result);
                                               }));
}

} // namespace kalvo::engine
