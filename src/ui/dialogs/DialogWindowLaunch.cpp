/*
 * Fills the launch options for a standard dialog window and passes them to launchDialog, which
 * scales, shows and registers it.
 */
#include "ui/dialogs/DialogWindowLaunch.h"

#include "ui/dialogs/DialogScale.h"

namespace kalvo
{

juce::DialogWindow* openDialogWindow (juce::Component* caller, std::unique_ptr<juce::Component> content,
                                      const juce::String& title, juce::Colour background, bool escapeCloses,
                                      bool resizable)
{
    juce::DialogWindow::LaunchOptions options;
    // The options must own the content, as applyUiScaleToDialog leaves content it cannot take over
    // unscaled.
    options.content.setOwned (content.release());
    options.dialogTitle = title;
    options.dialogBackgroundColour = background;
    options.useNativeTitleBar = true;
    options.escapeKeyTriggersCloseButton = escapeCloses;
    options.resizable = resizable;
    options.componentToCentreAround = caller;
    return launchDialog (options);
}

} // namespace kalvo
