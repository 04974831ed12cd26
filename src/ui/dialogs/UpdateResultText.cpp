/*
 * Turns an update check's result into the texts to show, without displaying anything itself. An
 * error is handled first, then the case of no update, then a found update. A check that is not
 * interactive leaves the box at none, and changes the status line just when an update is found.
 */
#include "ui/dialogs/UpdateResultText.h"

#include "base/AppDataDirectory.h"

namespace kalvo
{

UpdateResultText UpdateResultText::describe (const UpdateChecker::Result& result, bool interactive)
{
    UpdateResultText text;

    // An empty string clears the status line, while an unset optional would leave its old text
    // standing.
    if (interactive)
        text.status = juce::String();

    if (result.errorMessage.isNotEmpty())
    {
        if (interactive)
        {
            text.box = Box::failed;
            text.title = "Check for Updates";
            text.message = result.errorMessage;
        }
        return text;
    }

    if (! result.updateAvailable)
    {
        if (interactive)
        {
            text.box = Box::upToDate;
            text.title = "Check for Updates";
            text.message = "You're up to date - Kalvo " + UpdateChecker::currentVersion() + " is the latest version.";
        }
        return text;
    }

    // Set for background checks too, so that a found update is offered without a message box.
    text.availableVersion = result.latestVersion;
    text.status = "Update available: Kalvo " + result.latestVersion + "  -  see the Help menu";

    if (interactive)
    {
        text.box = Box::updateAvailable;
        text.title = "Update Available";
        text.message = juce::String (applicationDisplayName) + " " + result.latestVersion + " is available (you have "
                       + UpdateChecker::currentVersion() + ").\n\n" + "Open the download page to get the new version.";
        text.okButton = "Open Download Page";
        text.cancelButton = "Later";
    }

    return text;
}

} // namespace kalvo
